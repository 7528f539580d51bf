// The dialog's caption, which is also the title its window is found by.
#pragma once

inline constexpr const char *SetupCaption = "Korvane Setup program";
