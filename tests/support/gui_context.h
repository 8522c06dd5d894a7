// A GUI context without a window for tests and benchmarks that draw launcher screens.
#pragma once

#include <imgui.h>

namespace testsupport {

// Creates a context and makes it current: `display` large, no ini file, 60 frames a second, its
// font atlas built so that frames can be drawn. The caller destroys it.
inline ImGuiContext* create_gui_context(ImVec2 display) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = display;
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    return context;
}

}  // namespace testsupport
