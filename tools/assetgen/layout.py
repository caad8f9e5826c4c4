"""Where every findable object of the demo levels sits: the pictures and the level files read the same table."""

# Play field 844x768; the close-up picture is drawn centred at (414, 384).
FIELD_W, FIELD_H = 844, 768
CLOSEUP_W, CLOSEUP_H = 600, 440
CLOSEUP_X0 = 414 - CLOSEUP_W // 2
CLOSEUP_Y0 = 384 - CLOSEUP_H // 2

# name: (x, y, sprite file, scale, room, sprite width, sprite height)
LEVEL1 = {
    "desk_spot": (560, 430, "locations/level1/desk_spot.png", 1, "hall", 120, 90),
    "coin1": (200, 640, "locations/level1/coin.png", 1, "hall", 40, 40),
    "coin2": (700, 180, "locations/level1/coin.png", 1, "hall", 40, 40),
    "chestlid": (380, 560, "locations/level1/chestlid.xml", 1, "hall", 100, 40),
    "chest": (380, 615, "locations/level1/chest.png", 1, "hall", 110, 70),
    "coin3": (380, 600, "locations/level1/coin.png", 1, "hall", 40, 40),
    "butler": (120, 420, "locations/level1/butler.png", 1, "hall", 120, 300),
    "painting": (420, 150, "locations/level1/painting.png", 1, "hall", 160, 110),
    "vase": (760, 600, "locations/level1/vase.png", 1, "hall", 60, 110),
    "bug1": (780, 560, "locations/level1/bug.png", 1, "hall", 24, 24),
    "bell": (800, 330, "locations/level1/bell.png", 1, "hall", 40, 50),
    "lamp": (250, 280, "fx/lampglow.lua", 3, "desk", 60, 60),
    "key": (520, 470, "locations/level1/key.png", 1, "desk", 60, 30),
    "desk_back": (414, 560, "", 4, "desk", 80, 80),
}

LEVEL2 = {
    "door": (422, 380, "locations/level2/door.png", 1, "porch", 150, 290),
}


def top_left(entry):
    x, y, _, _, _, w, h = entry
    return x - w // 2, y - h // 2
