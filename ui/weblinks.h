#pragma once

#include <QString>
#include <QUrl>

// The update check: fetches the marker file from the maker's site, puts its
// text (cut at its first NUL, every line break made CR LF) into memo3, then opens the news page when
// it is longer than memo4, or says "Обновлений нет!". Every failure ends it
// silently, with memo3 as it stood.
void checkForUpdates(QString &memo3, const QString &memo4);

void openFeedbackPage(); // "Обратная связь", and the fourth banner
void openImage1Link();
void openImage2Link();
void openImage3Link();
void openImage4Link();
void openSiteRoot(); // the address in the About window

// The addresses, built from the hosts and identifiers chosen at build time.
QUrl newsPageUrl();
QUrl feedbackPageUrl();
QUrl image1Url();
QUrl image2Url();
QUrl image3Url();
QUrl siteRootUrl();

// The path of the update marker on the maker's site.
QString updateMarkerPath();

// The maker's host (may carry ":port"), the build-time value unless replaced;
// tests point it at a local server. An empty host restores the built-in one.
QString makerHost();
void setMakerHost(const QString &host);

// Every line break made CR LF: CR LF stays, a lone CR or a lone LF becomes CR LF.
QString withCrLfBreaks(const QString &text);
