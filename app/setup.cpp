// Korvane Setup: the hardware set-up dialog on the real displays and sound devices.
#include "app/entry.h"

int main() {
    return SetupMain();
}
