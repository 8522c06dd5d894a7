// The Vulkan test session.
#include "vk_session.h"

#include <SDL2/SDL.h>

#include "tests/gpu/gp0_scenes.h"
#include "gpu/vram.h"
#include "gpu/vulkan/vk_services.h"
#include "gpu/vulkan/vk_settings.h"

VkSession::VkSession() { display_ = std::make_unique<testsupport::SuiteDisplay>(); }

VkSession::~VkSession() {
    stop();
    if (window_ != nullptr) SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool VkSession::start(int scale) {
    stop();
    if (window_ == nullptr) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error_ = std::string("SDL video: ") + SDL_GetError();
            return false;
        }
        window_ = SDL_CreateWindow("psxzorv vulkan test", 0, 0, 640, 480, SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
        if (window_ == nullptr) {
            error_ = std::string("window: ") + SDL_GetError();
            return false;
        }
    }
    VK_BACKEND.set_scale(scale);
    vk_renderer_set_present_mode(0);
    started_ = vk_renderer_init_context(window_) != 0;
    if (!started_) error_ = "vk_renderer_init_context failed";
    return started_;
}

void VkSession::stop() {
    if (!started_) return;
    vk_renderer_shutdown();
    VK_BACKEND.set_scale(1);
    started_ = false;
}

void VkSessionTest::SetUpTestSuite() { session_ = new VkSession(); }

void VkSessionTest::TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
}

bool VkSessionTest::start_renderer(int scale) {
    vram_.assign(1024 * 512, 0);
    oracle::neutral(VK_BACKEND, vram_.data());
    return session_->start(scale);
}

void VkSessionTest::stop_renderer() {
    session_->stop();
    oracle::neutral(VK_BACKEND, gpu_get_vram_ptr());
}
