// The host side of the presentation for a game run.
#include "frontend/game_run/game_window.h"

#include <algorithm>
#include <cstdio>

#include "config/folders.h"
#include "config/launcher_warning.h"
#include "frontend/audio/audio_sync.h"
#include "frontend/audio/host_audio_setup.h"
#include "frontend/frame_loop/presenting/dynres_host.h"
#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/presenting/frame_window.h"
#include "frontend/frame_loop/presenting/gl_present_link.h"
#include "frontend/frame_loop/presenting/vk_present_link.h"
#include "frontend/menu_host/menu_host.h"
#include "frontend/frame_loop/telemetry/latency_ring.h"
#include "frontend/frame_loop/presenting/presentation_state.h"
#include "frontend/frame_loop/presenting/present_cadence.h"
#include "frontend/frame_loop/presenting/screenshot.h"
#include "frontend/frame_loop/presenting/video_resolution.h"
#include "frontend/game_run/bezel_artwork.h"
#include "frontend/game_run/host_input_start.h"
#include "frontend/startup/config_steps/game_run_values.h"
#include "frontend/startup/reports/start_refusal.h"
#include "frontend/startup/window_icon.h"
#include "gpu/backend.h"
#include "gpu/gpu_registers.h"
#include "gpu/opengl/resolution/gl_dynres.h"
#include "gpu/opengl/interpolation/gl_interpolation.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/vulkan/vk_services.h"
#include "gpu/vulkan/vk_settings.h"
#include "mods/runtime/host_enhancements.h"
#include "mods/runtime/netplay_profiles.h"
#include "platform/sdl/sdl3.h"
#include "platform/sdl/window_loss.h"

namespace {

constexpr const char* kVideoInitTitle = "Game window could not be opened";
constexpr int kStagingPixelsPerScale = 640 * 576;

bool refuse_video(const char* log_format, const std::string& message) {
    const std::string error = SDL_GetError();
    std::fprintf(stderr, log_format, error.c_str());
    refuse_start("video_init", kVideoInitTitle, message + error, launcher_warning_generation());
    return false;
}

// Netplay's software-authority path or a forced software present keeps the picture at 1x.
bool scale_pinned() {
    const PresentationState& p = presentation_state();
    return p.forced_software || p.dual_raster || p.software_authority;
}

void start_audio(const StartupState& state) {
    psx_audio_sync_set_enabled(0);
    const double target_ms = psx_audio_sync_target(unsigned(state.audio_buffer_ms));
    if (state.options.headless) {
        host_audio_start_headless();
    } else {
        host_audio_start(target_ms);
    }
}

// The headless validation window with a hidden OpenGL context; false ends the run with status 1.
bool open_hidden_opengl() {
    PresentationState& p = presentation_state();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "psxzorv: hidden OpenGL SDL init failed: %s\n", SDL_GetError());
        return false;
    }
    configure_core_gl_context_attributes();
    SDL_Window* window =
        SDL_CreateWindow("psxzorv hidden OpenGL validation", 640, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window == nullptr) {
        std::fprintf(stderr, "psxzorv: hidden OpenGL window failed: %s\n", SDL_GetError());
        SDL_Quit();
        return false;
    }
    gl_renderer_set_swap_interval(0);
    gl_renderer_set_post_aa(p.aa_mode);
    gl_renderer_set_bloom(p.bloom);
    gl_renderer_set_post_shader(p.post_shader.c_str());
    p.opengl_ready = uint8_t(gl_renderer_init_context(window) ? 1 : 0);
    if (p.opengl_ready) gl_present_link_install();
    const bool hidden = (SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN) != 0;
    if (p.opengl_ready && gr_backend() == GR_BACKEND_OPENGL && hidden) {
        if (!scale_pinned()) p.render_scale = gr_scale();
        gl_renderer_set_interpolation(0, 0, 0.0, 0.0, 59.94);
        latency_ring_set_backend("opengl");
        latency_ring_set_present_mode(0);
        frame_window_set(window);
        std::printf("psxzorv: hidden OpenGL headless enabled (backend=opengl hidden=1 audio=0 controllers=0)\n");
        return true;
    }
    std::fprintf(stderr, "psxzorv: hidden OpenGL validation unavailable; refusing fallback\n");
    if (p.opengl_ready) gl_renderer_shutdown();
    SDL_DestroyWindow(window);
    SDL_Quit();
    return false;
}

void set_hints() {
    SDL_SetHint("SDL_RENDER_SCALE_QUALITY", presentation_state().antialiasing ? "1" : "0");
    SDL_SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
    SDL_SetHint("SDL_JOYSTICK_HIDAPI", "1");
    SDL_SetHint("SDL_JOYSTICK_RAWINPUT", "0");
    SDL_SetHintWithPriority("SDL_JOYSTICK_ENHANCED_REPORTS", "1", SDL_HINT_OVERRIDE);
    SDL_SetHint("SDL_JOYSTICK_HIDAPI_XBOX", "1");
    SDL_SetHint("SDL_JOYSTICK_HIDAPI_STEAM", "1");
}

// A renderer's window flag only when that renderer is part of this build: without it the context
// is never made and the run presents in software, which needs no OpenGL or Vulkan window.
Uint32 window_flags() {
    PresentationState& p = presentation_state();
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    p.high_pixel_density = 0;
    if (p.renderer == 1) {
        if (gl_backend_get() != nullptr) {
            configure_core_gl_context_attributes();
            flags |= SDL_WINDOW_OPENGL;
        }
        const int request = video_effective_ir_request();
        if (p.render_scale_live && (p.render_scale_requested >= 2 || request == -1 || request == -2)) {
            flags |= SDL_WINDOW_ALLOW_HIGHDPI;
            p.high_pixel_density = 1;
        }
    } else if (p.renderer == 2 && vk_backend_get() != nullptr) {
        flags |= SDL_WINDOW_VULKAN;
    }
    if (p.hidden_window) {
        p.window_mode = 0;
        flags |= SDL_WINDOW_HIDDEN;
    }
    return flags;
}

void open_opengl(SDL_Window* window, const StartupState& state, const std::string& mounted_disc) {
    PresentationState& p = presentation_state();
    const int request = video_effective_ir_request();
    if (p.render_scale_live && request != 0 && (request == -1 || request == -2 || p.supersample_off_height >= 1)) {
        const int height = match_display_px_h(window);
        const int supersample = display_supersample(window);
        const int scale = psx_host_enh_render_scale(request, p.reference_lines, height, 32, supersample,
                                                    p.match_display_max_lines, p.base_scale, p.mod_supersample);
        gr_set_scale(scale);
        p.render_scale_requested = scale;
        const char* label = psx_ir_label_for(request);
        std::printf("psxzorv: internal resolution %s: %d px -> %dx requested (supersample %.3gx)\n",
                    label ? label : "custom", height, scale, supersample / 1000.0);
    }
    gl_renderer_set_swap_interval(present_effective_swap_interval());
    const int dynres = p.dynres >= 0 ? p.dynres : p.dynres_default;
    gl_renderer_set_dynamic_resolution(dynres ? p.render_scale_live : 0);
    gl_renderer_set_post_aa(p.aa_mode);
    gl_renderer_set_bloom(p.bloom);
    gl_renderer_set_post_shader(p.post_shader.c_str());
    p.opengl_ready = uint8_t(gl_renderer_init_context(window) ? 1 : 0);
    if (p.opengl_ready) gl_present_link_install();
    dynres_setup();
    PsxHostVideoSettings baseline{};
    psx_video_current(&baseline);
    const PSXZorvV4::RuntimeConfig* rt = state.config ? &state.config->runtime : nullptr;
    zorv_overlay_setup(state.argc > 0 ? state.argv[0] : nullptr, mounted_disc.c_str(), rt && rt->lock_mode,
                       rt && rt->lock_device, rt ? rt->p1_pad_mode : 1);
    if (p.opengl_ready) install_bezel_artwork(state.argc > 0 ? state.argv[0] : nullptr);
    if (p.opengl_ready) {
        if (p.netplay || p.dual_raster) {
            gl_renderer_set_cpu_auth_dual(1);
            p.opengl_fallback = 0;
            p.dual_raster = p.software_authority = 1;
        }
    } else {
        gr_set_backend(GR_BACKEND_SOFTWARE);
        gl_renderer_set_cpu_auth_dual(0);
        p.opengl_fallback = 1;
        p.dual_raster = 0;
        if (p.netplay) {
            gr_set_scale(1);
            p.software_authority = 1;
        }
    }
    if (!scale_pinned()) p.render_scale = gr_scale();
    // The player's interpolation rate, 0 for the display's own.
    const double guest_period = present_guest_period_ms();
    const int32_t rate = game_run_values().frame_interpolation_fps;
    gl_renderer_set_interpolation(present_frame_interpolation() != 0, present_frame_interpolation(),
                                  present_host_refresh_hz(), rate > 0 ? double(rate) : present_host_refresh_hz(),
                                  guest_period > 0 ? 1000.0 / guest_period : 59.94);
    gl_renderer_set_interpolation_source(0);
}

void open_vulkan(SDL_Window* window) {
    PresentationState& p = presentation_state();
    vk_renderer_set_present_mode(present_effective_swap_interval());
    p.vulkan_ready = uint8_t(vk_renderer_init_context(window) ? 1 : 0);
    if (p.vulkan_ready) vk_present_link_install();
    if (!p.vulkan_ready) gr_set_backend(GR_BACKEND_SOFTWARE);
    if (!scale_pinned()) p.render_scale = gr_scale();
}

// The SDL renderer with its letterboxed logical size, the staging buffer and the streaming texture.
bool open_software_present(SDL_Window* window) {
    PresentationState& p = presentation_state();
    const bool software = !p.opengl_ready && !p.vulkan_ready;
    const int scale = scale_pinned() ? 1 : p.render_scale;
    if (software) {
        SDL_Renderer* renderer = psx_sdl_create_renderer(window, present_effective_swap_interval() == 0 ? 1u : 3u, 0);
        if (renderer == nullptr) renderer = SDL_CreateRenderer(window, static_cast<const char*>(nullptr));
        if (renderer == nullptr) {
            return refuse_video("SDL_CreateRenderer failed: %s\n",
                                "The picture output could not be created, so the game cannot start.\n\nSDL_CreateRenderer: ");
        }
        frame_set_sdl_renderer(renderer);
        const int height = 480 * scale;
        p.logical_width = p.aspect_h != 0 ? 480 * scale * p.aspect_w / p.aspect_h : 0;
        SDL_SetRenderLogicalPresentation(renderer, p.logical_width, height, SDL_LOGICAL_PRESENTATION_LETTERBOX);
        frame_set_sw_present_scale(scale);
        frame_set_logical_width(p.logical_width);
    }
    const int staging = scale_pinned() ? 1 : std::min(p.render_scale, 4);
    if (!ensure_sdl_pixel_buf_capacity(size_t(staging) * size_t(staging) * kStagingPixelsPerScale)) {
        std::fprintf(stderr, "failed to allocate %dx staging buffer\n", staging);
        refuse_start("video_init", kVideoInitTitle,
                     "There was not enough memory for the picture at " + std::to_string(staging) +
                         "x internal resolution, so the game cannot start. Choose a lower resolution.",
                     launcher_warning_generation());
        return false;
    }
    if (software && ensure_sdl_present_texture(scale * 640, scale * 576) != 0) {
        return refuse_video("SDL_CreateTexture failed: %s\n",
                            "The picture surface could not be created, so the game cannot start.\n\nSDL_CreateTexture: ");
    }
    log_present_cadence();
    return true;
}

// The windowed run's host side; false after a "video_init" refusal.
bool open_window(const StartupState& state, const std::string& mounted_disc) {
    PresentationState& p = presentation_state();
    set_hints();
    if (SDL_WasInit(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD) == 0 && SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD) != 0) {
        return refuse_video("SDL_Init failed: %s\n",
                            "The video system could not be started, so the game cannot start.\n\nSDL_Init: ");
    }
    start_host_input(state);
    start_audio(state);
    const Uint32 flags = window_flags();
    int width = p.window_width;
    int height = 0;
    clamp_window_aspect(&width, &height, p.aspect_w, p.aspect_h);
    const std::string title = state.options.window_title ? *state.options.window_title : game_run_values().window_title;
    SDL_Window* window = SDL_CreateWindow(title.c_str(), width, height, flags);
    if (window == nullptr) {
        return refuse_video("SDL_CreateWindow failed: %s\n",
                            "The game window could not be created, so the game cannot start.\n\nSDL_CreateWindow: ");
    }
    frame_window_set(window);
    sdl_watch_window_loss(window, host_window_closed);
    psx_apply_window_icon(window, state.argc > 0 ? state.argv[0] : nullptr);
    psx_window_fullscreen_reset();
    frame_set_fullscreen_mode(p.window_mode);
    if (psx_window_fullscreen_set(window, nullptr, p.window_mode) != 0) {
        std::printf("Fullscreen setup failed: %s\n", SDL_GetError());
        p.window_mode = psx_window_fullscreen_record()->mode;
    }
    refresh_host_display_cadence(1, 1);
    if (p.renderer == 1) open_opengl(window, state, mounted_disc);
    if (p.renderer == 2) open_vulkan(window);
    latency_ring_set_backend(p.vulkan_ready ? "vulkan" : p.opengl_ready ? "opengl" : "software");
    latency_ring_set_present_mode(present_effective_swap_interval());
    return open_software_present(window);
}

}  // namespace

int open_game_window(const StartupState& state, const std::string& mounted_disc) {
    const PresentationState& p = presentation_state();
    const char* argv0 = state.argc > 0 ? state.argv[0] : nullptr;
    frame_set_screenshot_folder((user_dir_from_argv(argv0) / "screenshots").c_str());
    if (p.headless) {
        start_audio(state);
        start_host_input(state);
        if (p.hidden_opengl) {
            if (!open_hidden_opengl()) return 1;
        } else {
            std::printf("psxzorv: headless frontend enabled\n");
        }
    } else if (!open_window(state, mounted_disc)) {
        return 1;
    }
    if (p.netplay && psx_mod_netplay_requires_texture_banks() && !psx_mod_texture_banks_supported()) {
        std::fprintf(stderr,
                     "psxzorv: this title's netplay profile requires OpenGL retained texture banks; the backend is "
                     "unavailable\n");
        return 1;
    }
    gpu_set_vblank_callback(sdl_vblank_present);
    return -1;
}

void close_game_window(void) {
    gl_renderer_shutdown();
    presentation_state().opengl_ready = 0;
    vk_renderer_shutdown();
    presentation_state().vulkan_ready = 0;
    frame_window_destroy();
    if (SDL_WasInit(0) != 0) SDL_Quit();
    frame_set_screenshot_folder(nullptr);
}
