// Start-up at scale: FormCreate (through Application->CreateForm) timed in process on N
// simulated display drivers and N sound devices, with the lists checked afterwards.
//   bench-scale N
#include "app/setupform.h"
#include "bench/sim_fixture.h"
#include "platform/directx/sim/simulation.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench-scale N\n");
        return 2;
    }
    const int n = std::atoi(argv[1]);
    std::string error;
    // n sound devices besides the primary sound driver, which is not listed.
    if (n < 1 || !sim::LoadFixture(bench::SimFixture(n, n + 1), &error)) {
        std::fprintf(stderr, "bench-scale: %s\n", n < 1 ? "N must be at least 1" : error.c_str());
        return 2;
    }
    Application->Initialize();
    const auto start = std::chrono::steady_clock::now();
    Application->CreateForm(Form1);
    const auto end = std::chrono::steady_clock::now();

    const int drivers = Form1->ComboBox1->Items().Count();
    const int modes = Form1->ComboBox4->Items().Count();
    const int sounds = Form1->ComboBox2->Items().Count();
    const bool ok =
        drivers == n && modes == 2 && sounds == n + 1 && sim::OutstandingReferences() == 0;
    std::printf("create_ns=%lld drivers=%d modes=%d sound_entries=%d ok=%d\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count()),
                drivers, modes, sounds, ok ? 1 : 0);
    std::fflush(stdout);
    std::_Exit(ok ? 0 : 1);
}
