/*
 * Builds Content-Security-Policy texts for the map pages and puts them into HTML. serverPattern
 * finds http and https server addresses; sourceOf turns a match into a policy source and
 * siblingsOf into a wildcard for the host's domain. eventMapPolicy allows the page's own resources
 * plus one tile server. mapPagePolicy scans a template for server addresses and inline scripts,
 * then allows those servers and the SHA-256 hashes of those scripts. withPolicy inserts the result
 * as a meta element.
 */
#include "maps/pagepolicy.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QStringList>

namespace {

// "name sources;", or "name 'none';" without sources.
QString directive(const QString &name, const QStringList &sources)
{
    // For example, ("img-src", {"'self'", "data:"}) gives "img-src 'self' data:;", and
    // ("base-uri", {}) gives "base-uri 'none';".
    return name + QLatin1Char(' ') +
           (sources.isEmpty() ? QStringLiteral("'none'") : sources.join(QLatin1Char(' '))) +
           QLatin1Char(';');
}

// Captures the scheme (1), the host (2) and an optional ":port" (3). The lookahead makes a match
// end only at a slash, query, fragment, quote, whitespace, backslash or the end, so a host is not
// taken for its prefix.
const QRegularExpression &serverPattern()
{
    // A host is a name, a name after the tile placeholder, or a bracketed IPv6 address.
    static const QRegularExpression pattern(
        QStringLiteral(R"((https?)://((?:\{s\}\.)?[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?)"
                       R"(|\[[0-9A-Fa-f:.]+\])(:[0-9]{1,5})?(?=[/?#'"\s\\]|$))"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

QString sourceOf(const QRegularExpressionMatch &match)
{
    QString host = match.captured(2).toLower();
    host.replace(QLatin1String("{s}"), QLatin1String("*"));
    return match.captured(1).toLower() + QLatin1String("://") + host + match.captured(3);
}

// The wildcard of the domain a named host belongs to ("https://maps.example.com":
// "https://*.example.com"), for names of three labels or more; none for addresses and shorter
// names.
QString siblingsOf(const QRegularExpressionMatch &match)
{
    const QString host = match.captured(2).toLower();
    // Matches a dotted IPv4 address or a bracketed IPv6 one.
    static const QRegularExpression address(QStringLiteral(R"(^[0-9.]+$|^\[)"));
    if (host.startsWith(QLatin1Char('{')) || host.contains(address) ||
        host.count(QLatin1Char('.')) < 2)
        return {};
    return match.captured(1).toLower() + QLatin1String("://*.") +
           host.section(QLatin1Char('.'), 1) + match.captured(3);
}

} // namespace

QString policySource(const QString &address)
{
    const QRegularExpressionMatch match = serverPattern().match(address.trimmed());
    // Any text before the scheme makes the result empty. Text after the host and port, such as a
    // path, is simply left out.
    if (!match.hasMatch() || match.capturedStart() != 0)
        return {};
    return sourceOf(match);
}

QString eventMapPolicy(const QString &tileAddress)
{
    QStringList images{QStringLiteral("'self'"), QStringLiteral("data:")};
    const QString tiles = policySource(tileAddress);
    // An unusable tile address leaves the images to the page's own and data: URLs.
    if (!tiles.isEmpty())
        images.append(tiles);
    const QStringList own{QStringLiteral("'self'")};
    // Everything not named here falls back to default-src 'none'; connect-src, base-uri and
    // form-action are 'none' as well.
    return QStringList{
        directive(QStringLiteral("default-src"), {}), directive(QStringLiteral("script-src"), own),
        directive(QStringLiteral("style-src"), own),  directive(QStringLiteral("img-src"), images),
        directive(QStringLiteral("connect-src"), {}), directive(QStringLiteral("base-uri"), {}),
        directive(QStringLiteral("form-action"), {})}
        .join(QLatin1Char(' '));
}

QString mapPagePolicy(const QString &templateText)
{
    // The page is the template's lines ended by CR LF; the browser reads every line end as LF
    // before it hashes a script.
    QString text = templateText;
    // CR LF goes first so that each pair becomes one LF rather than two; a lone CR is handled
    // next.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));

    QStringList servers;
    // Each address adds its own source and its domain wildcard. Empty and repeated entries are
    // skipped, and the first appearance sets the order.
    for (const QRegularExpressionMatch &match : serverPattern().globalMatch(text)) {
        for (const QString &allowed : {sourceOf(match), siblingsOf(match)}) {
            if (!allowed.isEmpty() && !servers.contains(allowed))
                servers.append(allowed);
        }
    }

    QStringList scripts;
    // The lazy body makes each script element match on its own; DotMatchesEverything lets a body
    // span lines.
    static const QRegularExpression inlineScript(
        QStringLiteral(R"(<script\b([^>]*)>(.*?)</script\s*>)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    for (const QRegularExpressionMatch &match : inlineScript.globalMatch(text)) {
        // A script whose attributes contain "src" anywhere is treated as loaded from elsewhere,
        // and its body is not hashed.
        if (match.captured(1).contains(QLatin1String("src"), Qt::CaseInsensitive))
            continue;
        // The hash is taken over the body after the line-end change, as UTF-8, then written in
        // base64 inside 'sha256-...'.
        const QByteArray hash =
            QCryptographicHash::hash(match.captured(2).toUtf8(), QCryptographicHash::Sha256);
        scripts.append(QStringLiteral("'sha256-%1'").arg(QString::fromLatin1(hash.toBase64())));
    }
    // Scripts from the named servers are allowed too, after the hashes.
    scripts += servers;

    // Inline styles are allowed without hashes; images also allow data: URLs.
    const QStringList styles = QStringList{QStringLiteral("'unsafe-inline'")} + servers;
    const QStringList images = QStringList{QStringLiteral("data:")} + servers;
    return QStringList{directive(QStringLiteral("default-src"), {}),
                       directive(QStringLiteral("script-src"), scripts),
                       directive(QStringLiteral("style-src"), styles),
                       directive(QStringLiteral("img-src"), images),
                       directive(QStringLiteral("font-src"), servers),
                       directive(QStringLiteral("connect-src"), servers),
                       directive(QStringLiteral("frame-src"), servers),
                       directive(QStringLiteral("base-uri"), {}),
                       directive(QStringLiteral("form-action"), {})}
        .join(QLatin1Char(' '));
}

QString withPolicy(const QString &html, const QString &policy)
{
    const QString meta =
        QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"%1\">")
            .arg(policy.toHtmlEscaped());
    static const QRegularExpression head(QStringLiteral(R"(<head\b[^>]*>)"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression doctype(QStringLiteral(R"(^\s*<!doctype\b[^>]*>)"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Stays 0 when neither tag is found, so the meta element then opens the document.
    qsizetype at = 0;
    // The head start tag wins anywhere in the text; a doctype counts only at the start, after
    // optional whitespace.
    if (const QRegularExpressionMatch found = head.match(html); found.hasMatch())
        at = found.capturedEnd();
    else if (const QRegularExpressionMatch found = doctype.match(html); found.hasMatch())
        at = found.capturedEnd();
    return html.left(at) + meta + html.mid(at);
}
