#pragma once
// miravo-cli play URL [--live | --vod] [--timeout S]
// miravo-cli play --zap URL_A URL_B
//
// Opens a stream headless with the full-window player's engine configuration
// and tuning, and exits as soon as the first positive position arrives,
// printing {"firstPositionMs": N}: the time from the open to that moment.
// On an engine error, or when no position arrives in time (30 s), it prints
// the error on stderr and exits with 1. Live or on demand is taken from the
// URL ("/live/" means live) unless --live or --vod says otherwise.
//
// With --zap, A plays first; then B is opened on the same engine, as the
// arrow keys do, and {"zapMs": N} is the time from that open to B's first
// position.
//
// Needs a QCoreApplication; arguments are those after "play".

#include <QStringList>

int runPlayCommand(const QStringList &args);
