#pragma once
// The profiles panel client's test class. It is declared here so that moc
// reads only this: the JSON fixtures in the test bodies are raw strings with
// escaped quotes, which moc's own tokenizer misreads.

#include <QObject>

class TestProfilesPanel : public QObject {
    Q_OBJECT

private slots:
    void panelErrors_data();
    void panelErrors();
    void profileReader_data();
    void profileReader();
    void requestShape();
};
