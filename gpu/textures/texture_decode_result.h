// The results the picture decoders share beside 1 (decoded) and 0 (a malformed file).
#pragma once

// The decoder's working memory would exceed its limit, or an allocation failed.
constexpr int kTextureDecodeOutOfMemory = -1;
// The picture's size is not the one its header gave before.
constexpr int kTextureDecodeSizeChanged = -2;
