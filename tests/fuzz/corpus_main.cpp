// Runs every file of the given folders (or the given files) once through a
// fuzz target's entry point: the corpus tests where libFuzzer is missing.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <cstdio>

// Stands in for libFuzzer's own driver. It calls the target's initializer once, then passes the
// whole content of each input to the target, in argument order, with folders walked recursively.
// An input that cannot be opened ends the run with exit code 1.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int main(int argc, char **argv) {
    LLVMFuzzerInitialize(&argc, &argv);
    int runs = 0;
    for (int i = 1; i < argc; ++i) {
        QStringList files;
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (QFileInfo(arg).isDir()) {
            QDirIterator it(arg, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                files.append(it.next());
            // Directory iteration gives no fixed order; sorting by path keeps runs repeatable.
            files.sort();
        } else {
            files.append(arg);
        }
        for (const QString &path : files) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
                return 1;
            }
            const QByteArray data = file.readAll();
            // Printed before the call, so if the target aborts, the last line names the input that
            // did it.
            std::fprintf(stderr, "Running: %s\n", qPrintable(path));
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()));
            ++runs;
        }
    }
    std::fprintf(stderr, "Executed %d inputs\n", runs);
    // A run without inputs fails, so an empty corpus folder is noticed.
    return runs > 0 ? 0 : 1;
}
