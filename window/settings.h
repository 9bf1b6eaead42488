// Settings: the program keeps none.
#pragma once

// Qt's file dialog keeps its history and view in a settings file of the
// user's; the program keeps nothing from one run to the next, so Qt's
// settings go where nothing can be written or read. Called before Qt starts.
void KeepNoSettings();
