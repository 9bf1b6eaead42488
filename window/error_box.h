// The error box: the box every error that leaves an event handler ends in,
// and the box of an error before the message loop runs.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "analysis/errors.h"

class QString;
class QWidget;

// The silent error: it ends an event and is shown to nobody.
class EAbort : public keycheck::Exception {
public:
    EAbort() : Exception(keycheck::OtherError{{}, true}) {}
};

// The error box's text for a message: a "." is added unless the message is
// empty or already ends in "." or a character that sorts before it.
std::string ErrorBoxText(std::string_view message);

// Shows error in the error box, captioned caption and a dialog of owner,
// and returns; EAbort is dropped silently. The box's details hold the
// error's reason and the name of a file that could not be opened or the
// line a conversion error quotes, every byte of it visible.
void ShowErrorBox(QWidget* owner, const QString& caption, const std::exception& error);

// For an error before the message loop runs: shows it in a box captioned
// "Application Error" with the error's class, and returns.
void ShowStartupErrorBox(QWidget* owner, const std::exception& error);
