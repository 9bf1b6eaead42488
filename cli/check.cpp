/*
 * Fills the checker's line store with one key's text: from standard input when the name is a dash
 * that stands for it, otherwise from the named file.
 */
#include "cli/check.h"

#include <unistd.h>

#include "analysis/key_text.h"

void KeyChecker::Load(Name name)
{
    // The name is copied into the string the checker keeps, and the loaders are handed that copy.
    fileName_.assign(name.text);
    if (name.dashIsStandardInput && fileName_ == StandardInput) {
        if (beforeWaiting_) beforeWaiting_();
        keyLines_.TakeFileText(keycheck::LoadOpenFileText(STDIN_FILENO, fileName_));
    } else {
        keyLines_.TakeFileText(keycheck::LoadFileText(fileName_, beforeWaiting_));
    }
}
