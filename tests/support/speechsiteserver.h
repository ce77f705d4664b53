#pragma once

#include "fdsntestserver.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

/// A stand-in of the speech site on 127.0.0.1: HTML pages at the paths given, and, once started
/// with its sound, the alarm sound (data/sisma.wav) at /sisma.wav for the pages to play.
class SpeechSiteServer : public FdsnTestServer
{
    Q_OBJECT
public:
    using FdsnTestServer::FdsnTestServer;

    /// Listens on a free port and serves the alarm sound at /sisma.wav; false if either fails.
    bool startWithSound();
    /// Answers every request for `path` (the target without its query) with `html` as a page.
    void servePage(const QByteArray &path, const QByteArray &html);
    /// The address of `target` (a path, with its query if any) on this server.
    QUrl pageUrl(const QString &target) const;
};
