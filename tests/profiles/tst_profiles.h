#pragma once
// The profile store's test class. It is declared here so that moc reads only
// this: the JSON fixtures in the test bodies are raw strings with escaped
// quotes, which moc's own tokenizer misreads.

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "core/json.h"
#include "core/profile_store.h"
#include "fake_panel.h"

struct Device;

class TestProfiles : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_files = 0;
    std::unique_ptr<FakePanel> m_panel;
    QStringList m_log;
    QDateTime m_now;

    std::unique_ptr<Device> device(const QString &user = QStringLiteral("linea7"));
    std::unique_ptr<Device> playlistDevice();

    Profile addProfile(const Device &d, const QString &name, bool kid = false);

    Json panelData(const Device &d, qint64 id) const;

    static bool dirty(const ProfileStore &s);
    static bool uploadPending(const ProfileStore &s);

private slots:
    void init();
    void cleanup();

    // ---------------------------------------------------------- viewing data

    void resumeRules_data();
    void resumeRules();
    void resumeEntriesAsStored();
    void episodeDoneRule_data();
    void episodeDoneRule();
    void lastEpisodesAndContinueRow();
    void favourites();

    // Stored text that does not decode reads as empty, and the next change
    // of the key writes a good value over it.
    void storedValues_data();
    void storedValues();

    // ---------------------------------------------------------- attaching

    void attachTwiceChangesNothing();
    void restartRestoresProfile_data();
    void restartRestoresProfile();
    void clearForgetsAccountButKeepsStorage();

    // ---------------------------------------------------------- choosing a profile

    void selectAdoptsThisComputersRecord();
    void switchingProfiles_data();
    void switchingProfiles();
    void reselectingMergesPanelFirst_data();
    void reselectingMergesPanelFirst();

    // A choice that fails leaves the store exactly as it was, on disk too.
    void failedSelectChangesNothing_data();
    void failedSelectChangesNothing();

    // ---------------------------------------------------------- pull and upload

    void pullSpacingAndNoProfile();
    void pullTakesNewerCopyOverCleanRecord_data();
    void pullTakesNewerCopyOverCleanRecord();
    void pullMergesLocalChanges_data();
    void pullMergesLocalChanges();

    // When sending the merged record fails, the local items it added to the
    // panel's copy are still unsent, and the next pull sends them.
    void failedSendAfterMergeStaysDirty();

    // A change made while the panel's answer is on its way is not lost when
    // that answer replaces the record.
    void changeDuringPullSurvives();
    void debouncedUpload();

    // Logout waits for an upload: when one is already running, the wait must
    // cover what changed after it began too.
    void uploadWaitsForRunningOneThenSendsTheRest();

    // An upload does not overwrite what another device stored since our last
    // look: it merges that copy first.
    void uploadMergesNewerCopy();

    // ---------------------------------------------------------- the line's profiles

    void noAccountSendsNothing();
    void listingProfiles();
    void avatarFailuresAreLogged();

    // ---------------------------------------------------------- across restarts and devices

    void offlineChangesReachPanelAfterRestart();
    void twoDevicesConverge();
    // Two devices edit one profile in turn, each unaware of the other's
    // change: what either removed stays removed everywhere.
    void editsOfTwoDevicesMeet_data();
    void editsOfTwoDevicesMeet();

    // ---------------------------------------------------------- a playlist line

    // No profiles panel: the list, the choice and each profile's record
    // stay on this computer, and nothing is sent.
    void playlistProfilesStayLocal();
};
