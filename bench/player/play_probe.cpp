// miravo-play-probe URL [--live | --vod] [--timeout S]: the same as
// "miravo-cli play", for the benchmark.

#include <QCoreApplication>

#include "play_command.h"

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    return runPlayCommand(app.arguments().mid(1));
}
