// Floor of the probe benchmark: only the SDL work a probe needs, round after round, with SDL's
// video kept running as the enumeration keeps it: a full-screen OpenGL window at 640 x 480, a
// GL context with a 16-bit depth buffer, then both destroyed. Each round's time is printed.
// The one benchmark file outside the backend that includes SDL: it measures SDL itself.
//   bench-sdl-floor ROUNDS
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {
// CPU time of the whole process, Mesa's rasteriser threads included.
long long ProcessCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}
} // namespace

int main(int argc, char **argv) {
    if (argc != 2 || std::atoi(argv[1]) < 1) {
        std::fprintf(stderr, "usage: bench-sdl-floor ROUNDS\n");
        return 2;
    }
    const int wanted = std::atoi(argv[1]);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bench-sdl-floor: %s\n", SDL_GetError());
        return 1;
    }
    std::vector<long long> ns, cpuNs;
    int good = 0;
    for (int i = 0; i < wanted; ++i) {
        const long long cpuStart = ProcessCpuNs();
        const auto start = std::chrono::steady_clock::now();
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
        SDL_Window *window =
            SDL_CreateWindow("Korvane bench floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             640, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_FULLSCREEN);
        if (window) {
            SDL_GLContext context = SDL_GL_CreateContext(window);
            if (context) {
                ++good;
                SDL_GL_DeleteContext(context);
            }
            SDL_DestroyWindow(window);
        }
        const auto end = std::chrono::steady_clock::now();
        cpuNs.push_back(ProcessCpuNs() - cpuStart);
        ns.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count());
    }
    SDL_Quit();
    for (size_t i = 0; i < ns.size(); ++i)
        std::printf("round_ns=%lld round_cpu_ns=%lld\n", ns[i], cpuNs[i]);
    std::printf("capable=%d of %d\n", good, wanted);
    return good == wanted ? 0 : 1;
}
