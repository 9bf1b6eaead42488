// Qt's own messages: held back while Qt connects to the window system, so
// that a failure to connect reaches the user as one line of ours, and a
// broken connection later ends the program with one line too.
#pragma once

#include <QString>

// From now on Qt's messages are held back; a fatal one ends the program
// with one line on stderr that says why no window could be opened, and
// exit code 1. Called before the application object is made.
void HoldQtMessages();

// Passes on the messages held back, as they came, and every later one; a
// connection to the window system that breaks ends the program with one
// line on stderr and exit code 1. Called once Qt has connected.
void PassOnHeldMessages();

// The line the user gets for Qt's message TEXT when it says the connection
// to the window system broke; empty for any other message.
QString LostConnectionLine(const QString& text);
