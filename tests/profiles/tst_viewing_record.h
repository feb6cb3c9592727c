#pragma once
// The viewing record's test class. It is declared here so that moc reads only
// this: the JSON fixtures in the test bodies are raw strings with escaped
// quotes, which moc's own tokenizer misreads.

#include <QObject>

class TestViewingRecord : public QObject {
    Q_OBJECT

private slots:
    void recordReaders();
    void snapshotAndHash();
    void mergeOrder_data();
    void mergeOrder();
    // Against the copy both sides last agreed on: removals stay removed.
    void mergeAgainstAgreedCopy_data();
    void mergeAgainstAgreedCopy();
};
