// Small ISO9660 discs built in memory for the disc overlay and disc file tests, and the mod runtime
// set up with a plan of one plugin over such a disc.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mods/package_store/selection/resolution.h"
#include "support/scratch_dir.h"

namespace disctest {

using Bytes = std::vector<uint8_t>;

struct File {
    std::string name;  // "DATA/NAME" goes into the DATA folder
    Bytes content;
};

// A cooked image: volume descriptor at 16, terminator at 17, root folder at 18 (with its "." and
// ".." records), DATA folder at 19, files from 20 on, then `spare` zero sectors.
Bytes iso_image(const std::vector<File>& files, uint32_t spare = 2);
// The cooked image as raw sectors: mode 2 form 1 (data subheader) or mode 1.
Bytes raw_image(const Bytes& cooked, int mode);
void write_file(const std::string& path, const Bytes& bytes);
// A file that reads as `head` followed by zeros up to `size` bytes, without storing them.
void write_sparse(const std::string& path, const Bytes& head, uint64_t size);
// `count` extent sectors of 2,336 bytes: data subheader twice, user bytes seeded by sector number.
Bytes extent_sectors(uint32_t count, uint8_t seed);
// `size` bytes of a pattern.
Bytes pattern(size_t size, uint8_t seed);

// The CD-ROM EDC computed bit by bit (not with the product's table).
uint32_t reference_edc(const uint8_t* data, size_t size);

// An initialised mod runtime whose committed plan has one plugin ("fixture.overlay" of package
// "pkg", feature "feature") and the disc `disc`; everything is put back afterwards.
struct EffectiveDisc : ::testing::Test {
    testsupport::ScratchDir scratch{"effective_disc"};

    void SetUp() override;
    void TearDown() override;

    // Commits the plan over `disc` (an image path) with `resources` of the plugin's feature.
    void commit(const std::string& disc, const std::vector<std::pair<std::string, Bytes>>& resources = {});
    // Runs `call` as the plugin's activation callback.
    void activate(const std::function<void()>& call);
    // Standard disc: DATA/FILE.BIN (3,000 bytes), DATA/SMALL.TXT (100 bytes), ROOT.BIN (2,048 bytes).
    std::string standard_disc(int mode = 2, const std::string& name = "disc.bin");
};

}  // namespace disctest
