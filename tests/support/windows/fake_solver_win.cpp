// A Windows console solver for the Wine test: writes, for the script name in
// argv[1], a status report, a band table and a wave table with CR LF line
// ends, as a solver built for Windows does, and prints one progress line.
#include <cstdio>
#include <string>

static bool write(const std::string &name, const char *text) {
    std::FILE *f = std::fopen(name.c_str(), "wb");
    if (!f)
        return false;
    std::fputs(text, f);
    return std::fclose(f) == 0;
}

int main(int argc, char **argv) {
    if (argc != 2)
        return 2;
    const std::string name = argv[1];
    std::FILE *script = std::fopen((name + ".txt").c_str(), "rb");
    if (!script)
        return 1;
    std::fclose(script);
    std::printf("windows solver: %s\n", name.c_str());
    std::fflush(stdout);
    const bool ok = write(name + "_status.txt", "windows report\r\nline 2\r\n") &&
                    write(name + "_Out.txt", "x\tEc\tEv\tF\tEf\tn\tp\tN\r\n"
                                             "0\t1\t2\t3\t4\t5\t6\t7\r\n"
                                             "1\t1\t2\t3\t4\t5\t6\t7\r\n") &&
                    write(name + "_Wave.txt", "x\tel1\thh1\r\n"
                                              "0\t0\t0\r\n"
                                              "1\t1\t0.5\r\n"
                                              "2\t0\t0\r\n");
    return ok ? 0 : 3;
}
