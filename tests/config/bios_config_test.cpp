// BIOS profile files: the program table, [recompiler] lists and every refusal.
#include <gtest/gtest.h>

#include "config/disc_and_bios/bios_config.h"
#include "config_fixture.h"

namespace bios_config_test {

using PSXZorvV4::BiosConfig;
using PSXZorvV4::load_bios_config;

namespace {

const std::string kProgram =
    "[program]\nname = \"SCPH-1001\"\nrom = \"bios/SCPH1001.BIN\"\nload_address = \"BFC00000\"\ntext_size = \"80000\"\n";
const std::string kRecompiler = "[recompiler]\nseeds = \"seeds.txt\"\n";

class BiosProfile : public ConfigFolder {
protected:
    BiosConfig load(const std::string& text) { return load_bios_config(write("bios.toml", text)); }
    std::string error(const std::string& text) {
        const auto path = write("bios.toml", text);
        return error_of([&] { load_bios_config(path); });
    }
};

TEST_F(BiosProfile, FullProfile) {
    const BiosConfig c = load(
        "[game]\nname = \"ignored\"\n" + kProgram + "id = \"scph1001\"\n[program.image]\nsha256 = \"ab\"\nredistributable = true\n" +
        kRecompiler +
        "[recompiler.address_model]\nnormalize_mask = \"0x1fffffff\"\n"
        "[[recompiler.address_model.copy]]\nname = \"kernel\"\nrom_lo = \"BFC10000\"\nrom_hi = \"BFC20000\"\nram_lo = \"500\"\n"
        "runtime_base = \"0\"\ndispatch_key = \"ram\"\nkernel_bless = true\n"
        "[[recompiler.bios_vectors]]\nram_addr = \"A0\"\nindex_reg = 9\ntable_rom_addr = \"BFC10000\"\ntable_count = 190\n"
        "[[recompiler.bios_aliases]]\nram_addr = \"B0\"\ntarget_key = \"C0\"\n"
        "[[recompiler.install_slots]]\nram_addr = \"80001000\"\n"
        "[[recompiler.install_slots]]\nram_addr = \"80002000\"\nlen = \"20\"\nresume = \"none\"\n"
        "[recompiler.runtime_exports]\nshell_entry_phys = \"30000\"\n");
    EXPECT_EQ(c.config_path, root() / "bios.toml");
    EXPECT_EQ(c.name, "SCPH-1001");
    EXPECT_EQ(c.id, "scph1001");
    EXPECT_EQ(c.rom, root() / "bios/SCPH1001.BIN");
    EXPECT_EQ(c.load_address, 0xBFC00000u);
    EXPECT_EQ(c.entry_pc, 0xBFC00000u);
    EXPECT_EQ(c.text_size, 0x80000u);
    EXPECT_EQ(c.image_sha256, "ab");
    EXPECT_TRUE(c.redistributable);
    EXPECT_EQ(c.seeds, root() / "seeds.txt");
    EXPECT_EQ(c.out_dir, root() / "generated");
    EXPECT_TRUE(c.strict);
    EXPECT_EQ(c.out_stem, "SCPH1001");
    ASSERT_EQ(c.address_copies.size(), 1u);
    EXPECT_TRUE(c.address_copies[0].dispatch_ram);
    EXPECT_TRUE(c.address_copies[0].kernel_bless);
    ASSERT_EQ(c.bios_vectors.size(), 1u);
    EXPECT_EQ(c.bios_vectors[0].table_count, 190);
    EXPECT_EQ(c.bios_vectors[0].table_ram_addr, 0u);
    ASSERT_EQ(c.install_slots.size(), 2u);
    EXPECT_EQ(c.install_slots[0].len, 16u);
    EXPECT_EQ(c.install_slots[0].resume, 0);
    EXPECT_EQ(c.install_slots[1].len, 0x20u);
    EXPECT_EQ(c.install_slots[1].resume, 2);
    EXPECT_EQ(c.shell_entry_phys, 0x30000u);
    EXPECT_EQ(c.deliver_event_ret, 0u);
    EXPECT_EQ(load("[game]\nname = \"g\"\nexe = \"images/kernel.img\"\nload_address = \"0\"\ntext_size = \"0\"\n" + kRecompiler).out_stem,
              "kernel.img");
}

TEST_F(BiosProfile, Refusals) {
    const struct { std::string toml; std::string error; } rows[] = {
        {kProgram + kRecompiler + "[runtime]\n",
         "{path}: a BIOS profile has no [runtime] block — it describes an image, not a preference. Runtime options belong in "
         "game.toml / settings.toml. (The BIOS-dependent HLE gating is expressed by [recompiler.runtime_exports]: "
         "shell_entry_phys enables the boot-skip, deliver_event_ret enables the kernel-call HLE tier.)"},
        {kRecompiler, "{path}: missing [program] (or [game]) block"},
        {"[program]\nname = \"n\"\n", "{path}: [program] missing 'rom' or 'exe' field"},
        {kProgram, "{path}: missing [recompiler] block"},
        {kProgram + "[recompiler]\n", "{path}: [recompiler] missing 'seeds' field"},
        {kProgram + kRecompiler + "[recompiler.address_model]\nnormalize_mask = \"0x0FFFFFFF\"\n",
         "{path}: address_model.normalize_mask must be 0x1FFFFFFF"},
        {kProgram + kRecompiler + "[recompiler.address_model]\nnormalize_mask = \"1FFFFFFF\"\n", ""},
        {kProgram + kRecompiler +
             "[[recompiler.address_model.copy]]\nname = \"k\"\nrom_lo = \"0\"\nrom_hi = \"0\"\nram_lo = \"0\"\nruntime_base = \"0\"\n"
             "dispatch_key = \"RAM\"\n",
         "{path}: address_model.copy 'k': dispatch_key must be \"ram\" or \"rom\", got 'RAM'"},
        {kProgram + kRecompiler + "[[recompiler.install_slots]]\nram_addr = \"80001000\"\nresume = \"return\"\n",
         "{path}: install_slots 0x80001000: resume must be \"jalr\", \"fallthrough\" or \"none\", got 'return'"},
        {kProgram + kRecompiler + "[[recompiler.bios_aliases]]\nram_addr = \"B0\"\ntarget_key = \"qC0\"\n",
         "config field 'bios_aliases.target_key': expected hex string, got 'qC0' (no hexadecimal digits)"},
    };
    const auto path = root() / "bios.toml";
    for (const auto& row : rows) EXPECT_EQ(error(row.toml), with_path(row.error, path)) << row.toml;
    EXPECT_EQ(error_of([&] { load_bios_config(root() / "none.toml"); }), "config file not found: " + (root() / "none.toml").string());
    EXPECT_EQ(error("[program\n").rfind("TOML syntax error in " + path.string() + ": ", 0), 0u);
    const std::string typed = error("[program]\nname = 5\n");
    EXPECT_FALSE(typed.empty());
    EXPECT_EQ(typed.find('\n'), std::string::npos);
}

}  // namespace

}  // namespace bios_config_test
