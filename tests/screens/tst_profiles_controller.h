/*
 * Declares a Qt Test fixture in which a slot ending in _data fills the table for the test of the
 * same name; init() and cleanup() run around each table row, not once per class.
 */
#pragma once
#include <QObject>
#include <QTemporaryDir>
#include <memory>

#include "fake_panel.h"

class TstProfilesController : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void pinGate_data();
    void pinGate();
    void pinPrompt_data();
    void pinPrompt();
    void editorSetup_data();
    void editorSetup();
    void editorSave_data();
    void editorSave();
    void applyEdit_data();
    void applyEdit();
    void failedEditShowsToast();
    void focusIndex();
    void avatarInitial_data();
    void avatarInitial();

private:
    std::unique_ptr<FakePanel> m_panel;
};
