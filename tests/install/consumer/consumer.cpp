// SPDX-License-Identifier: Apache-2.0
// A program built against the installed library only: it loads the device
// tree named on its command line and prints what it found. Exits 0 when the
// tree loads with status 0 and without a logged message.

#include <MediaCodecsXmlParser.h>
#include <VelmoraLog.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: consumer ROOT\n");
        return 2;
    }
    int messages = 0;
    velmora::setLogSink([&messages](int, const char*, const char*) { ++messages; });
    const velmora::MediaCodecsXmlParser parser(argv[1]);
    std::vector<velmora::AString> names;
    parser.getCodecNames(&names);
    std::printf("status %d, %zu codecs, %d messages\n", parser.initCheck(), names.size(), messages);
    return parser.initCheck() == velmora::kStatusOk && !names.empty() && messages == 0 ? 0 : 1;
}
