#include "speechsiteserver.h"

#include <QFile>

bool SpeechSiteServer::startWithSound()
{
    QFile wav(QStringLiteral(TREMORIA_DATA "/sisma.wav"));
    if (!wav.open(QIODevice::ReadOnly) || !start())
        return false;
    Reply sound{200, "OK", wav.readAll()};
    sound.contentType = "audio/wav";
    route("/sisma.wav", sound);
    return true;
}

void SpeechSiteServer::servePage(const QByteArray &path, const QByteArray &html)
{
    Reply page{200, "OK", html};
    page.contentType = "text/html; charset=utf-8";
    route(path, page);
}

QUrl SpeechSiteServer::pageUrl(const QString &target) const
{
    return QUrl(baseUrl().toString() + target);
}
