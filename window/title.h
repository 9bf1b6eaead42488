// The title rule: the application title that the program's boxes carry,
// taken from the program file's name.
#pragma once

class QString;

// The title taken from a program file's name: the name up to its first
// ".", every character after the first in lower case.
QString ApplicationTitle(const QString& programPath);
