// Cost of the mod store's scan (every start of the mod runtime and every install) over a store of
// 200 package versions, of the effective selections and plan text over 20 selected packages, and of
// the whole resolution of those 20 packages.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "mods/package_store/package_manager.h"
#include "mods/package_store/package_files.h"
#include "mods/package_store/selection/plan_text.h"

namespace {

namespace fs = std::filesystem;

std::string manifest(int index) {
    const std::string id = "pkg" + std::to_string(index);
    std::string text = "format_version = 13\nid = \"" + id + "\"\nversion = \"1.0." + std::to_string(index % 7) +
                       "\"\nname = \"Package " + std::to_string(index) + "\"\n[[target]]\ngame_id = \"SLUS-00001\"\n";
    // A requirement chain: each package's first feature requires the previous package's.
    for (int f = 0; f < 4; ++f) {
        text += "[[feature]]\nid = \"f" + std::to_string(f) + "\"\nname = \"F\"\n";
        text += "[[option]]\nfeature = \"f" + std::to_string(f) + "\"\nid = \"n\"\nlabel = \"N\"\ntype = \"integer\"\n"
                "min = 0\nmax = 255\ndefault = 1\n";
    }
    if (index > 0)
        text += "[[requirement]]\nfeature = \"f0\"\npackage = \"pkg" + std::to_string(index - 1) +
                "\"\nrequires_feature = \"f0\"\n";
    return text;
}

fs::path make_store(int count) {
    const fs::path root = fs::temp_directory_path() / ("psxzorv-mods-bench-" + std::to_string(getpid()));
    fs::remove_all(root);
    for (int i = 0; i < count; ++i) {
        const fs::path folder = root / "installed" / ("pkg" + std::to_string(i)) / ("1.0." + std::to_string(i % 7));
        fs::create_directories(folder);
        std::ofstream(folder / "manifest.toml") << manifest(i);
    }
    return root;
}

void BM_ModStoreScan200(benchmark::State& state) {
    const fs::path root = make_store(200);
    PSXZorvV4::ModPackageManager store(root);
    for (auto _ : state) {
        std::string error;
        benchmark::DoNotOptimize(store.scan(&error));
    }
    fs::remove_all(root);
}
BENCHMARK(BM_ModStoreScan200)->Unit(benchmark::kMillisecond);

// Twenty packages switched on, each pulling in its predecessor's feature through a requirement.
void BM_ModEffectiveSelections20(benchmark::State& state) {
    const fs::path root = make_store(200);
    PSXZorvV4::ModPackageManager store(root);
    std::string error;
    store.scan(&error);
    for (int i = 0; i < 200; i += 10) store.set_feature_enabled("pkg" + std::to_string(i), "f0", true, &error);
    for (auto _ : state) {
        PSXZorvV4::ModResolution plan;
        plan.selections = store.effective_selections(&plan.implicit_features, &plan.diagnostics, &plan.errors);
        for (const auto& [id, selection] : plan.selections)
            if (const PSXZorvV4::ModPackage* package = store.selected_package(id)) plan.packages.push_back(package);
        benchmark::DoNotOptimize(PSXZorvV4::fingerprint_text(PSXZorvV4::canonical_plan_text(plan, "disc")));
    }
    fs::remove_all(root);
}
BENCHMARK(BM_ModEffectiveSelections20)->Unit(benchmark::kMicrosecond);

// The whole plan for twenty packages switched on through a feature without requirements.
void BM_ModResolve20(benchmark::State& state) {
    const fs::path root = make_store(200);
    PSXZorvV4::ModPackageManager store(root);
    std::string error;
    store.scan(&error);
    for (int i = 0; i < 200; i += 10) store.set_feature_enabled("pkg" + std::to_string(i), "f1", true, &error);
    for (auto _ : state) benchmark::DoNotOptimize(store.resolve("SLUS-00001", "", "", false));
    fs::remove_all(root);
}
BENCHMARK(BM_ModResolve20)->Unit(benchmark::kMicrosecond);

}  // namespace
