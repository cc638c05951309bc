/*
 * Turns a sprite and its object's transform into one image command. The centre of the picture is
 * worked out in world units around the pivot, then mapped to the canvas, while negative scales
 * become mirroring and rotation.
 */
#include "engine/render/sprite_renderer.h"

#include <cmath>

#include "engine/core/transform.h"

namespace spire {

void SpriteRenderer::Draw(WorldDrawContext& context) {
    if (!sprite || !sprite->image || color.a <= 0) return;
    const Transform* t = GetTransform();
    // A source size of zero or less stands for the full image when the drawn size is computed.
    const float regionW =
        static_cast<float>(sprite->srcW > 0 ? sprite->srcW : sprite->image->Width());
    const float regionH =
        static_cast<float>(sprite->srcH > 0 ? sprite->srcH : sprite->image->Height());
    const float ppu = sprite->pixelsPerUnit > 0 ? sprite->pixelsPerUnit : 100;
    const Vector3 scale = t->LossyScale();
    const float w = regionW / ppu, h = regionH / ppu;  // world units, unscaled

    // The region's centre relative to the pivot, in the object's scaled, unrotated space.
    bool mirrored = flipX;
    // With pivotX 0, a region of 64 pixels at 32 per unit is 2 units wide and its centre lies 1
    // unit right of the pivot. Negating this for flipX mirrors the picture about the pivot, not
    // about its own middle.
    float cx = (0.5f - sprite->pivotX) * w;
    if (flipX) cx = -cx;
    const float cy = (0.5f - sprite->pivotY) * h;
    const Vector2 local{cx * scale.x, cy * scale.y};

    float degrees = t->Rotation();
    const float radians = degrees * 3.14159265358979f / 180.f;
    const float cosA = std::cos(radians), sinA = std::sin(radians);
    const Vector3 pos = t->Position();
    // Rotates the offset counter-clockwise about the pivot, which stays at the object's position.
    const Vector3 centre{pos.x + local.x * cosA - local.y * sinA,
                         pos.y + local.x * sinA + local.y * cosA, pos.z};

    // A negative scale mirrors: in x directly, in y as a half turn of the mirrored picture.
    if (scale.x < 0) mirrored = !mirrored;
    if (scale.y < 0) {
        mirrored = !mirrored;
        degrees += 180;
    }
    const float pixels = context.PixelsPerUnit();
    // The signs of the scale are already expressed by mirrored and degrees, so the size must be
    // positive.
    const float destW = std::abs(w * scale.x) * pixels, destH = std::abs(h * scale.y) * pixels;
    const Vector2 at = context.WorldToCanvas(centre);
    // The centre already includes the rotation, so the box is laid out unrotated around it.
    context.List().commands.push_back(DrawImage{sprite->image,
                                                sprite->srcX,
                                                sprite->srcY,
                                                sprite->srcW,
                                                sprite->srcH,
                                                {at.x - destW / 2, at.y - destH / 2, destW, destH},
                                                degrees,
                                                color,
                                                mirrored});
}

}  // namespace spire
