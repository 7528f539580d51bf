// The dialog exactly as the product starts it, on generated simulated hardware, ended after
// its first painted frame. Benchmark build only: the product has no such hook.
//   bench-setup DISPLAYS SOUNDS
#include "app/entry.h"
#include "app/setupform.h"
#include "bench/first_paint.h"
#include "bench/sim_fixture.h"
#include "platform/directx/sim/simulation.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

// Runs inside QApplication's constructor, which SetupMain() reaches through Initialize().
static void InstallHook() {
    QuitAfterFirstPaint(SetupCaption);
}
Q_COREAPP_STARTUP_FUNCTION(InstallHook)

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench-setup DISPLAYS SOUNDS\n");
        return 2;
    }
    std::string error;
    if (!sim::LoadFixture(bench::SimFixture(std::atoi(argv[1]), std::atoi(argv[2])), &error)) {
        std::fprintf(stderr, "bench-setup: %s\n", error.c_str());
        return 2;
    }
    return SetupMain();
}
