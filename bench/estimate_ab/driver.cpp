// Loads two versions of the core (run.sh builds them) and times each of them in turn, the
// order swapped every run: driver OLD.so NEW.so ORDERS REPEATS THREADS.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <vector>
typedef void (*setup_t)(size_t, unsigned);
typedef double (*time_t_)(int, double*);
int main(int argc, char** argv) {
    if (argc < 6) {
        std::printf("driver OLD.so NEW.so ORDERS REPEATS THREADS\n");
        return 2;
    }
    void* h[2] = {dlopen(argv[1], RTLD_NOW | RTLD_LOCAL), dlopen(argv[2], RTLD_NOW | RTLD_LOCAL)};
    if (!h[0] || !h[1]) {
        printf("dlopen: %s\n", dlerror());
        return 1;
    }
    setup_t su[2];
    time_t_ tm[2];
    for (int k = 0; k < 2; ++k) {
        su[k] = (setup_t)dlsym(h[k], "ab_setup");
        tm[k] = (time_t_)dlsym(h[k], "ab_time");
    }
    int reps = atoi(argv[4]);
    unsigned thr = atoi(argv[5]);
    const char* names[] = {"estimate", "L^-1", "U^-1", "U^-T", "L^-T", "after", "added"};
    printf("order threads  what        old[us]    new[us]  new/old  same bits\n");
    for (char* p = argv[3]; *p;) {
        size_t n = strtoul(p, &p, 10);
        if (*p == ',') ++p;
        su[0](n, thr);
        su[1](n, thr);
        for (int w = 0; w < 7; ++w) {
            std::vector<double> t[2];
            double val[2];
            bool same = true;
            for (int r = 0; r < reps; ++r)
                for (int k = 0; k < 2; ++k) {
                    int kk = r % 2 ? 1 - k : k;
                    t[kk].push_back(tm[kk](w, &val[kk]));
                }
            same = memcmp(&val[0], &val[1], sizeof(double)) == 0;
            for (auto& x : t)
                std::sort(x.begin(), x.end());
            double a = t[0][reps / 2] * 1e6, b = t[1][reps / 2] * 1e6;
            printf("%5zu %7u  %-9s %10.2f %10.2f   %6.3f  %s\n", n, thr, names[w], a, b, b / a,
                   same ? "yes" : "NO");
        }
    }
}
