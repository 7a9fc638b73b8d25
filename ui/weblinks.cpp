#include "ui/weblinks.h"

#include "app/globals.h"
#include "platform/http/http.h"
#include "platform/messages/messages.h"
#include "platform/platform.h"
#include "platform/shell/shell.h"

#include <exception>
#include <siteconfig.h>

namespace {

// Built on first use, so it works whatever the order of static initialisation. The reference lets
// setMakerHost write the very string makerHost reads.
QString &makerHostOverride()
{
    static QString host;
    return host;
}

QUrl makeUrl(const char *scheme, const char *host, const QString &pathAndQuery)
{
    return QUrl(QString::fromUtf8(scheme) + QStringLiteral("://") + QString::fromUtf8(host) + pathAndQuery);
}

QUrl makerUrl(const QString &pathAndQuery)
{
    return QUrl(QStringLiteral("http://") + makerHost() + pathAndQuery);
}

// Identifiers go into the query as they are, encoded only where a URL needs it.
QString queryValue(const char *value)
{
    // A value such as "a&b" becomes "a%26b", so it cannot start another query parameter.
    return QString::fromUtf8(QUrl::toPercentEncoding(QString::fromUtf8(value)));
}

void openLink(const QUrl &url)
{
    platform().links->open(url);
}

} // namespace

QString makerHost()
{
    const QString &host = makerHostOverride();
    return host.isEmpty() ? QString::fromUtf8(siteconfig::makerHost) : host;
}

void setMakerHost(const QString &host)
{
    makerHostOverride() = host;
}

QString updateMarkerPath()
{
    return QStringLiteral("/Dlaobnov/noktavel.txt");
}

QUrl newsPageUrl()
{
    return makerUrl(QStringLiteral("/news/noktavel/2013-01-17-8"));
}

QUrl feedbackPageUrl()
{
    return makerUrl(QStringLiteral("/index/0-3"));
}

QUrl image1Url()
{
    return makeUrl("https", siteconfig::bookmakerHost, QStringLiteral("/?wm=") + queryValue(siteconfig::bookmakerRef));
}

QUrl image2Url()
{
    return makeUrl("http", siteconfig::freelanceHost, QStringLiteral("/?ref=") + queryValue(siteconfig::freelanceRef));
}

QUrl image3Url()
{
    return makeUrl("http", siteconfig::couponHost,
        QStringLiteral("/?utm_campaign=PartnerReferral&utm_medium=site&utm_source=")
            + queryValue(siteconfig::couponPartner));
}

QUrl siteRootUrl()
{
    return makerUrl(QStringLiteral("/"));
}

QString withCrLfBreaks(const QString &text)
{
    QString result;
    // Only a capacity hint: 80 characters reserve 90, and more breaks than that just make the
    // string grow.
    result.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            result += QStringLiteral("\r\n");
            // Steps over the LF of a CR LF pair, which would otherwise yield a second break. The
            // bound check covers a CR that ends the text.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\n')) {
            result += QStringLiteral("\r\n");
        } else {
            result += c;
        }
    }
    return result;
}

void checkForUpdates(QString &memo3, const QString &memo4)
{
    // Any failure, of the request or after it, ends the check without a word.
    try {
        QString text = platform().http->get(makerHost(), updateMarkerPath());
        // The text box ends its text at the first NUL, so "1" and NULs is "1".
        const qsizetype nul = text.indexOf(QChar(u'\0'));
        if (nul >= 0)
            text.truncate(nul);
        // Assigned only after the request returns, so a request that throws leaves memo3
        // untouched.
        memo3 = withCrLfBreaks(text);
        // Only lengths are compared, never contents, and each break counts as two: "1\n2" arrives
        // as 3 characters and measures 4.
        if (memo3.size() > memo4.size())
            openLink(newsPageUrl());
        else
            platform().messages->showMessage(QStringLiteral("Обновлений нет!"));
    } catch (const std::exception &) { }
}

void openFeedbackPage()
{
    openLink(feedbackPageUrl());
}

void openImage1Link()
{
    openLink(image1Url());
}

void openImage2Link()
{
    openLink(image2Url());
}

void openImage3Link()
{
    openLink(image3Url());
}

void openImage4Link()
{
    openLink(feedbackPageUrl());
}

void openSiteRoot()
{
    openLink(siteRootUrl());
}
