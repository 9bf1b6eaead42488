// Translations: Qt's own texts in the user's language.
#pragma once

class QCoreApplication;

// Qt's texts follow the user's language from now on; application owns
// what it takes.
void TranslateQtTexts(QCoreApplication& application);
