/*
 * Builds the gold and item drops in code, from pictures drawn pixel by pixel, and keeps the
 * scripted driver's names pointed at them. Both builders start from the same base object, then add
 * tag, picture and label, and put the drop's own component on last, because that component looks
 * up the earlier parts. The drawn pictures are made once and shared between drops. An item drop's
 * own icon comes from Resources, with the drawn bag as fallback.
 */
#include "world/drop_prefabs.h"

#include <algorithm>
#include <string>

#include "engine/assets/resources.h"
#include "engine/automation/bindings.h"
#include "engine/automation/fields.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/numbers.h"
#include "engine/physics/collider2d.h"
#include "engine/render/pixel_art.h"
#include "engine/render/sprite_renderer.h"
#include "engine/ui/ui.h"
#include "level_art/level_art.h"
#include "rooms/client/network_identity.h"
#include "world/gold_drop.h"
#include "world/item_drop.h"

namespace spire::world {

namespace {

constexpr float kPickupRadius = 0.35f;
constexpr int kDropSortingOrder = -10;  // over the ground, under standing characters

Rgba8 C(uint32_t rgb) {
    return Rgba8::Hex(rgb);
}

SpritePtr Finished(PixelCanvas& art, const char* name) {
    // The outline is drawn before upscaling, so it thickens with the rest. The pixels per unit
    // grow by the same factor, which keeps the size in the world independent of kArtUpscale.
    art.Outline(C(0x1c1a24));
    return Sprite::Whole(art.Upscaled(kArtUpscale).ToImage(name), kTilePixels * kArtUpscale, name);
}

// A small heap of coins.
SpritePtr GoldPileSprite() {
    static const SpritePtr sprite = [] {
        PixelCanvas a(16, 12);
        const Rgba8 dark = C(0xa0701c), base = C(0xe8b830), light = C(0xfff0a0);
        // The third coin is drawn last and so lies over the other two. Each lighter ellipse sits
        // half a pixel higher than its dark one, leaving a thicker rim below.
        for (auto [x, y] : {std::pair{5.f, 8.f}, {10.f, 8.f}, {7.5f, 5.f}}) {
            a.FillEllipse(x, y, 3.5f, 2.5f, dark);
            a.FillEllipse(x, y - 0.5f, 3, 2, base);
            a.Set(static_cast<int>(x) - 1, static_cast<int>(y) - 2, light);
        }
        return Finished(a, "GoldPile");
    }();
    return sprite;
}

// A tied cloth bag: what an item without an icon looks like on the ground.
SpritePtr PlainItemSprite() {
    static const SpritePtr sprite = [] {
        PixelCanvas a(14, 14);
        a.FillEllipse(7, 9, 5.5f, 4.5f, C(0x8a6a44));
        a.FillEllipse(6, 8, 3.5f, 2.5f, C(0xa8865a));
        a.FillRect(5, 2, 4, 3, C(0x8a6a44));
        a.FillRect(4, 4, 6, 1, C(0x5a3e22));
        return Finished(a, "ItemBag");
    }();
    return sprite;
}

// The world-space label "Canvas/Amount" over a drop.
void AmountLabel(GameObject* drop, const char* initialText) {
    GameObject* canvasObject = GameObject::Create("Canvas", drop->GetTransform());
    canvasObject->GetTransform()->SetLocalPosition({0, 0.35f, 0});
    auto* canvas = canvasObject->AddComponent<ui::Canvas>();
    canvas->renderMode = ui::RenderMode::WorldSpace;
    canvas->size = {160, 40};
    // 160 x 40 canvas units at 0.01 give a label 1.6 x 0.4 world units in size.
    canvas->worldScale = 0.01f;
    // One above the picture: -10 + 1 = -9, so the label covers the heap yet stays below order 0.
    canvas->sortingOrder = kDropSortingOrder + 1;
    GameObject* amount = GameObject::Create("Amount", canvasObject->GetTransform());
    ui::RectTransform::Of(amount)->SetStretch();
    auto* text = amount->AddComponent<ui::Text>(initialText);
    text->fontSize = 26;
    text->bold = true;
    // Keeps the label from catching a press meant for the drop beneath it.
    text->raycastTarget = false;
}

GameObject* DropBase(const char* name) {
    GameObject* drop = GameObject::Create(name);
    auto* trigger = drop->AddComponent<CircleCollider2D>();
    trigger->SetRadius(kPickupRadius);
    // As a trigger the collider reports touches without blocking movement; GoldDrop does its
    // pickup in OnTriggerEnter2D.
    trigger->SetTrigger(true);
    // The identity comes before the drop's component, which registers its calls with it.
    drop->AddComponent<rooms::NetworkIdentity>();
    GameObject* square = GameObject::Create("Square", drop->GetTransform());
    square->AddComponent<SpriteRenderer>()->sortingOrder = kDropSortingOrder;
    return drop;
}

// The drops' fields the scripted driver reads.
void RegisterDriverFields() {
    using G = GoldDrop;
    FieldReaders::Add<G>("GoldDrop", "Amount", [](const G& g) {
        // The amount is read back from the label's text; a missing label or a text that is no
        // number reads as 0.
        return g.textmesh ? TryParseLong(g.textmesh->text).value_or(0) : int64_t{0};
    });
    FieldReaders::Add<G>("GoldDrop", "lifetime", [](const G& g) { return g.lifetime; });
    using I = ItemDrop;
    FieldReaders::Add<I>("ItemDrop", "ItemTemplateCode",
                         [](const I& i) { return i.ItemTemplateCode; });
    FieldReaders::Add<I>("ItemDrop", "ItemCode", [](const I& i) { return i.ItemCode; });
    FieldReaders::Add<I>("ItemDrop", "ItemLevel", [](const I& i) { return i.ItemLevel; });
    FieldReaders::Add<I>("ItemDrop", "isExisting", [](const I& i) { return i.isExisting; });
    FieldReaders::Add<I>("ItemDrop", "lifetime", [](const I& i) { return i.lifetime; });
}

}  // namespace

void BindLowestDrop(const char* binding, const char* componentType) {
    // The static's initializer runs the registration on the first call only, however many drops
    // come and go.
    static const bool registered = (RegisterDriverFields(), true);
    (void)registered;
    if (!Engine::HasCurrent()) return;
    GameObject* lowest = nullptr;
    int32_t lowestNumber = 0;
    for (GameObject* object : Engine::Current().AllObjects()) {
        // GoldDrop also calls this from OnDisable, so drops that are switched off or about to be
        // destroyed must not win the name again.
        if (!object->ActiveInHierarchy() || object->IsDestroyRequested()) continue;
        const auto* identity = object->GetComponent<rooms::NetworkIdentity>();
        if (!identity) continue;
        bool isKind = false;
        for (const auto& component : object->Components())
            isKind = isKind || std::string_view(component->TypeName()) == componentType;
        if (!isKind) continue;
        // The first match is taken whatever its number, so the initial 0 is never compared. With
        // view numbers 7, 3 and 5 the result goes 7, then 3, and stays there.
        if (!lowest || identity->ViewID() < lowestNumber) {
            lowest = object;
            lowestNumber = identity->ViewID();
        }
    }
    // With no match the binding is not cleared here; it keeps its earlier target.
    if (lowest) Bind(binding, lowest);
}

GameObject* BuildGoldDrop() {
    GameObject* drop = DropBase(kGoldDropResource);
    drop->SetTag(kGoldTag);
    // The child is used without a null check, so its name must match the one DropBase gives it.
    drop->FindChild<SpriteRenderer>("Square")->sprite = GoldPileSprite();
    // The label has to exist before GoldDrop is added, whose Awake looks up "Canvas/Amount" and
    // the identity. The "0" stands until SetupAmount or Start writes the real amount.
    AmountLabel(drop, "0");
    drop->AddComponent<GoldDrop>();
    return drop;
}

GameObject* BuildItemDrop() {
    GameObject* drop = DropBase(kItemDropResource);
    drop->SetTag(kDroppedItemTag);
    drop->FindChild<SpriteRenderer>("Square")->sprite = PlainItemSprite();
    AmountLabel(drop, "1");
    drop->AddComponent<ItemDrop>();
    return drop;
}

// Hands over the builders, not finished objects; GoldDrop::Create later asks the room client for a
// drop by its resource name.
void RegisterDropPrefabs() {
    Resources::RegisterPrefab(kGoldDropResource, [] { return BuildGoldDrop(); });
    Resources::RegisterPrefab(kItemDropResource, [] { return BuildItemDrop(); });
}

SpritePtr ItemDropSprite(int32_t itemTemplateCode) {
    SpritePtr icon = Resources::LoadSprite(kItemSpritesPrefix + std::to_string(itemTemplateCode));
    // The size check also keeps a zero out of the pixels per unit computed below.
    if (!icon || icon->srcW <= 0 || icon->srcH <= 0) return PlainItemSprite();
    // Icons come in the inventory's size; on the ground they share one size before the
    // template's display scale.
    auto sized = std::make_shared<Sprite>(*icon);
    // The longer side becomes kItemPictureSize: a 64 x 32 icon gets 64 / 0.6 = about 106.7 pixels
    // per unit and so measures 0.6 x 0.3. Only the copy is changed, so the loaded icon keeps its
    // own scale.
    sized->pixelsPerUnit = static_cast<float>(std::max(icon->srcW, icon->srcH)) / kItemPictureSize;
    return sized;
}

}  // namespace spire::world
