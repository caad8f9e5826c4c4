"""Where everything clickable of the demo levels sits: the pictures, the level files and the previews
all read these tables.

Each level is a list of scene objects in the order of its "objects.cfg", which is also the order
they are drawn in (and the reverse of the order a click tries them): things in front of a find come
after it. Roles: "find" is something on the notebook's list, "front" is clutter drawn over finds
(it takes no click of its own), "prop" is everything else the player clicks (doors, people, the
chest)."""
from collections import OrderedDict, namedtuple

# Play field 844x768; a close-up picture is drawn centred at (414, 384).
FIELD_W, FIELD_H = 844, 768
CLOSEUP_W, CLOSEUP_H = 600, 440
CLOSEUP_X0 = 414 - CLOSEUP_W // 2
CLOSEUP_Y0 = 384 - CLOSEUP_H // 2
# The inventory bar covers this band of the play field while it is shown (an item is carried).
INVENTORY_BAND = (90, 660, 750, 768)

Obj = namedtuple("Obj", "name x y sprite scale room angle actions keep role")


def obj(name, x, y, sprite, room, actions="", scale=1, angle=0.0, keep=False, role="prop"):
    return Obj(name, x, y, sprite, scale, room, angle, actions, keep, role)


def find(name, x, y, sprite, room, task, scale=1, angle=0.0):
    return obj(name, x, y, sprite, room, "MouseClick=" + task, scale, angle, False, "find")


def front(name, x, y, sprite, room, scale=1, angle=0.0):
    """Clutter in front of a find; kept on screen, never part of a task."""
    return obj(name, x, y, sprite, room, "", scale, angle, True, "front")


L1 = "locations/level1/"
L2 = "locations/level2/"

LEVEL1_OBJECTS = [
    obj("desk_spot", 560, 430, L1 + "desk_spot.png", "hall", "MouseClick=GoDesk", keep=True),
    find("coin1", 200, 640, L1 + "coin.png", "hall", "FindCoins"),
    find("coin2", 238, 457, L1 + "coin.png", "hall", "FindCoins", scale=0.8),
    obj("chestlid", 380, 560, L1 + "chestlid.xml", "hall", "AnimEnd=ShowCoin3"),
    obj("chest", 380, 615, L1 + "chest.png", "hall", "MouseClick=OpenChest", keep=True),
    find("coin3", 380, 600, L1 + "coin.png", "hall", "FindCoins"),
    obj("butler", 120, 420, L1 + "butler.png", "hall", "MouseClick=TalkButler", keep=True),
    obj("painting", 420, 150, L1 + "painting.png", "hall", "MouseClick=PhotoPainting", keep=True),
    obj("vase", 760, 600, L1 + "vase.png", "hall", "MouseClick=TrigBugVase", keep=True),
    obj("bug1", 780, 560, L1 + "bug.png", "hall"),
    obj("bell", 800, 330, L1 + "bell.png", "hall", "MouseClick=RingBell", keep=True),
    # The things on the notebook's list, spread over the hall.
    find("watch", 337, 476, L1 + "watch.png", "hall", "FindWatch", angle=-0.35),
    find("magnifier", 806, 652, L1 + "magnifier.png", "hall", "FindMagnifier", angle=0.45),
    find("eyeglasses", 703, 293, L1 + "eyeglasses.png", "hall", "FindEyeglasses", angle=-0.08),
    find("knight", 492, 527, L1 + "knight.png", "hall", "FindChess", angle=0.12),
    find("rook", 186, 285, L1 + "rook.png", "hall", "FindChess", scale=0.9),
    find("pipe", 318, 446, L1 + "pipe.png", "hall", "FindPipe", angle=-0.3),
    find("teacup", 68, 698, L1 + "teacup.png", "hall", "FindTeacup", angle=0.05),
    find("horseshoe", 597, 262, L1 + "horseshoe.png", "hall", "FindHorseshoe", scale=0.85, angle=3.14),
    find("scissors", 556, 603, L1 + "scissors.png", "hall", "FindScissors", angle=0.6),
    find("seashell", 728, 486, L1 + "seashell.png", "hall", "FindShell", angle=-0.25),
    find("feather1", 813, 522, L1 + "feather_white.png", "hall", "FindFeathers", angle=0.18),
    find("feather2", 474, 95, L1 + "feather_dark.png", "hall", "FindFeathers", angle=1.38),
    find("candle", 250, 80, L1 + "candle.png", "hall", "FindCandle"),
    # In front of them.
    front("cushion", 382, 487, L1 + "cushion.png", "hall", angle=-0.08),
    front("books", 474, 545, L1 + "books.png", "hall"),
    front("letter", 592, 618, L1 + "letter.png", "hall", angle=0.38),
    front("hatbox", 688, 510, L1 + "hatbox.png", "hall"),
    front("stand", 818, 575, L1 + "stand.png", "hall"),
    front("fern", 60, 694, L1 + "fern.png", "hall"),
    # The desk close-up: the lamp, the way back, and the finds the lamp's light shows.
    obj("lamp", 250, 280, "fx/lampglow.lua", "desk", "MouseClick=LightDesk", scale=3, keep=True),
    find("key", 520, 470, L1 + "key.png", "desk", "FindKey", angle=-0.12),
    find("ring", 398, 410, L1 + "ring.png", "desk", "FindRing", angle=0.3),
    find("stamp", 300, 470, L1 + "stamp.png", "desk", "FindStamp", angle=0.35),
    front("sheet", 458, 368, L1 + "sheet.png", "desk"),
    obj("desk_back", 414, 560, "", "desk", "MouseClick=LeaveDesk", scale=4, keep=True),
]

LEVEL2_OBJECTS = [
    obj("bench_spot", 420, 404, L2 + "bench_spot.png", "lodge", "MouseClick=GoBench", keep=True),
    # The open crate, the journal standing in it and the crate's front planks over the journal's
    # foot; the closed crate covers all three until the crowbar opens it.
    obj("crate_open", 690, 628, L2 + "crate_open.png", "lodge"),
    find("journal", 690, 610, L2 + "journal.png", "lodge", "FindJournal", angle=-0.15),
    front("crate_front", 690, 628, L2 + "crate_front.png", "lodge"),
    obj("crate", 690, 628, L2 + "crate.png", "lodge", "MouseClick=OpenCrate"),
    find("seeds1", 112, 276, L2 + "seeds_red.png", "lodge", "FindSeeds", angle=-0.2),
    find("seeds2", 604, 350, L2 + "seeds_blue.png", "lodge", "FindSeeds", angle=0.25),
    find("trowel", 300, 470, L2 + "trowel.png", "lodge", "FindTrowel", angle=0.5),
    find("gloves", 770, 418, L2 + "gloves.png", "lodge", "FindGloves", angle=-0.1),
    find("nest", 552, 64, L2 + "nest.png", "lodge", "FindNest"),
    find("cone1", 70, 560, L2 + "cone.png", "lodge", "FindCones", angle=1.2),
    find("cone2", 684, 200, L2 + "cone.png", "lodge", "FindCones", scale=0.85, angle=-0.4),
    find("apple", 470, 566, L2 + "apple.png", "lodge", "FindApple"),
    find("oilcan", 212, 606, L2 + "oilcan.png", "lodge", "FindOilCan"),
    front("sack", 150, 622, L2 + "sack.png", "lodge"),
    front("basket", 462, 598, L2 + "basket.png", "lodge"),
    front("wateringcan", 760, 450, L2 + "wateringcan.png", "lodge"),
    front("leaves", 52, 566, L2 + "leaves.png", "lodge"),
    # The bench close-up.
    find("secateurs", 560, 300, L2 + "secateurs.png", "bench", "FindSecateurs", angle=0.4),
    find("twine", 250, 452, L2 + "twine.png", "bench", "FindTwine"),
    find("seeds3", 612, 470, L2 + "seeds_green.png", "bench", "FindSeeds", angle=-0.45),
    find("crowbar", 474, 484, L2 + "crowbar.png", "bench", "FindCrowbar", angle=-0.15),
    front("rag", 600, 504, L2 + "rag.png", "bench"),
    obj("bench_back", 414, 560, "", "bench", "MouseClick=LeaveBench", scale=4, keep=True),
]


def table(objects):
    return OrderedDict((o.name, o) for o in objects)


LEVEL1 = table(LEVEL1_OBJECTS)
LEVEL2 = table(LEVEL2_OBJECTS)
