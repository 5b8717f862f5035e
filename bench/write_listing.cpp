// Benchmark: WriteListingFile of a 100,000-record listing against "gzip -6" of the same
// uncompressed bytes (the work file), best of three runs each, in the same run.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_listing.h"
#include "listing/listing_file.h"

int main(int argc, char** argv)
{
    // The final 0 keeps a platform already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int records = argc > 1 ? atoi(argv[1]) : 100000;
    std::string folder = bench::MakeScratchFolder();
    bench::UseFolder(folder);
    bench::FillWorkFile(records);
    const std::string workFilePath = folder + "/temp/cpf.tmp";

    // Larger than any real run, so the first round replaces both values.
    double best = 1e9, reference = 1e9;
    for (int round = 0; round < 3; round++) {
        double start = bench::Now();
        // Each round writes the same listing name again from the work file filled once above.
        if (!WriteListingFile("0000.cpf")) {
            fprintf(stderr, "WriteListingFile failed\n");
            return 1;
        }
        double t = bench::Now() - start;
        best = t < best ? t : best;
        // With -c gzip leaves its input in place for the next round, and the redirection makes it
        // write a file too, as WriteListingFile does.
        double r = bench::TimeCommand("gzip -6 -c '" + workFilePath + "' > '" + folder + "/reference.gz'");
        reference = r < reference ? r : reference;
    }
    long uncompressed = bench::FileSize(workFilePath);
    printf("records              %d\n", records);
    printf("uncompressed bytes   %ld\n", uncompressed);
    printf("listing file bytes   %ld\n", static_cast<long>(bench::FileSize(folder + "/data/0000.cpf")));
    printf("gzip -6 bytes        %ld\n", static_cast<long>(bench::FileSize(folder + "/reference.gz")));
    printf("WriteListingFile     %.3f s\n", best);
    printf("gzip -6              %.3f s\n", reference);
    // Best time over best time: 0.26 s against 0.20 s prints 1.30x, just within the aim. Below 1
    // WriteListingFile is the faster.
    printf("ratio                %.2fx (aim: at most 1.3x)\n", best / reference);
    ForgetWorkFile();
    std::system(("rm -rf '" + folder + "'").c_str());
    return 0;
}
