// Memory: what Qt frees of a large Load goes back to the system.
#pragma once

// Blocks of heap memory as large as Qt's buffers for the text of a large
// key and its layout are mapped on their own and given back to the system
// as soon as they are freed, also while a box is open. Called before Qt
// starts.
void GiveLargeBlocksBack();
