#pragma once

#include <QString>

// The update check: fetches the marker file from the maker's site, puts its
// text (every line break made CR LF) into memo3, then opens the news page when
// it is longer than memo4, or says "Обновлений нет!". Every failure ends it
// silently, with memo3 as it stood.
void checkForUpdates(QString &memo3, const QString &memo4);

void openFeedbackPage(); // "Обратная связь", and the fourth banner
void openImage1Link();
void openImage2Link();
void openImage3Link();
void openImage4Link();
void openSiteRoot(); // the address in the About window
