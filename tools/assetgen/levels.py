"""The level description files of the demo levels and the string-table rows their texts need.

Every file is written without a final line feed: read from disk, a trailing line feed would make an
extra empty room, tutorial step or dialog step."""
import os
from xml.sax.saxutils import escape

import paint as P
from layout import LEVEL1, LEVEL2

HERE = os.path.dirname(os.path.abspath(__file__))


def objects_cfg(table, order):
    out = []
    for name in order:
        x, y, sprite, scale, room, _, _ = table[name]
        actions = OBJECT_ACTIONS.get(name, "")
        flags = "Location=%s" % room
        if name in KEEP_VISIBLE:
            flags += ",HideByClick=0"
        out += [name, "%d,%d,0" % (x, y), sprite, "%g,1" % scale, actions, flags, "-"]
    return "\n".join(out)


OBJECT_ACTIONS = {
    "desk_spot": "MouseClick=GoDesk",
    "coin1": "MouseClick=FindCoins",
    "coin2": "MouseClick=FindCoins",
    "chestlid": "AnimEnd=ShowCoin3",
    "chest": "MouseClick=OpenChest",
    "coin3": "MouseClick=FindCoins",
    "butler": "MouseClick=TalkButler",
    "painting": "MouseClick=PhotoPainting",
    "vase": "MouseClick=TrigBugVase",
    "bug1": "",
    "bell": "MouseClick=RingBell",
    "lamp": "MouseClick=LightDesk",
    "key": "MouseClick=FindKey",
    "desk_back": "MouseClick=LeaveDesk",
    "door": "MouseClick=Done",
}

# Doors, people and things used more than once stay in the room after a click.
KEEP_VISIBLE = {"desk_spot", "chest", "butler", "painting", "vase", "bell", "lamp", "desk_back", "door"}

# The lid comes before the chest and the third coin after it: later objects are hit first.
LEVEL1_ORDER = ["desk_spot", "coin1", "coin2", "chestlid", "chest", "coin3", "butler", "painting", "vase",
                "bug1", "bell", "lamp", "key", "desk_back"]

# (header, refs, keyword line, click sound, execution sound)
LEVEL1_TASKS = [
    ("StartIntro,Interface=0", "", "StartGame:Intro", "", ""),
    ("AfterIntro,Interface=0", "StartIntro", "", "", ""),
    ("DarkDesk,Interface=0", "", "SetDarkness:desk=1", "", ""),
    ("HideCoin3,Interface=0", "", "SetUnvisible:coin3", "", ""),
    ("HideBug,Interface=0", "", "SetUnvisible:bug1", "", ""),
    ("TutStart,Interface=0", "AfterIntro", "ShowTutorial:levels/level1/tut_start.txt", "", ""),
    ("FindCoins,ShowItemCount=1", "AfterIntro", "Find:coins", "audio/sfx/found.ogg", "audio/sfx/task_done.ogg"),
    ("TutCoins,Interface=0", "TutStart", "ShowTutorial:levels/level1/tut_coins.txt", "", ""),
    ("GoDesk", "AfterIntro", "SwitchPlace:desk", "", ""),
    ("LightDesk", "AfterIntro", "SetDarkness:desk=0", "audio/sfx/switch.ogg", ""),
    ("FindKey", "AfterIntro", "AddInventory:key,locations/level1/key_icon.png", "audio/sfx/pickup.ogg", ""),
    ("LeaveDesk", "AfterIntro", "SwitchRoom:hall", "", ""),
    ("OpenChest", "FindKey", "UseInventory:key", "audio/sfx/unlock.ogg", ""),
    ("OpenLid,Interface=0", "OpenChest", "PlayAnim:chestlid=Open", "", "audio/sfx/creak.ogg"),
    ("ShowCoin3,Interface=0", "OpenLid", "SetVisible:coin3", "", ""),
    ("TalkButler", "FindCoins,OpenChest", "StartDialog:levels/level1/butler.xml", "", ""),
    ("ToCamera,Interface=0", "TalkButler", "SwitchInterface:Camera", "", ""),
    ("PhotoPainting", "ToCamera", "Shot:painting", "", "audio/sfx/task_done.ogg"),
    ("TutPhoto,Interface=0", "PhotoPainting", "ShowTutorial:levels/level1/tut_photo.txt", "", ""),
    ("ToBugs,Interface=0", "TutPhoto", "SwitchInterface:Bugs", "", ""),
    ("TrigBugVase", "ToBugs", "ShowBug:bug1", "audio/sfx/bug.ogg", ""),
    ("TutBug,Interface=0", "TrigBugVase", "ShowTutorial:levels/level1/tut_bug.txt", "", ""),
    ("ToTask,Interface=0", "TutBug", "SwitchInterface:Task", "", ""),
    ("GiveButlerClick,Interface=0", "ToTask", "SetTrigMClick:butler=ThankButler", "", ""),
    ("ThankButler", "GiveButlerClick", "StartDialog:levels/level1/thanks.cfg", "", ""),
    ("RingBell,Interface=0", "", "Use:3000", "", "audio/sfx/bell.ogg"),
    ("Finish,Interface=0", "ThankButler", "QuitLevel:level2", "", ""),
]

LEVEL2_TASKS = [
    ("StartIntro,Interface=0", "", "", "", ""),
    ("Next,Interface=0", "StartIntro", "", "", ""),
    ("Done", "Next", "SwitchRoom:porch", "audio/sfx/door.ogg", ""),
    ("End,Interface=0", "Done", "QuitLevel", "", ""),
]


def logic_cfg(tasks):
    out = []
    for header, refs, keyword, click, execute in tasks:
        out += [header, refs, keyword, click, execute, "-"]
    return "\n".join(out)


def room_records(rooms):
    out = []
    for name, picture, back, music, ambience in rooms:
        out += [name, picture, back, music, ambience, "-"]
    return "\n".join(out)


# A dialog file starts every sound it names while it is read, so only the first page or step
# carries a voice; the others would speak over it. Their lines are recorded all the same.
BUTLER_XML = """<dialog>
<page nextX="640" nextY="600">
<phrase x="470" y="250" w="400" h="130" id="level1_butler1" textprior="1" sound="audio/voice/level1_butler1.ogg">
<obj x="0" y="0" img="imagesdialog/parchment.png"/>
<obj x="-330" y="80" img="locations/level1/portrait_butler.png"/>
</phrase>
</page>
<page nextX="640" nextY="600">
<phrase x="470" y="250" w="400" h="130" id="level1_butler2" textprior="1">
<obj x="0" y="0" img="imagesdialog/parchment.png"/>
<obj x="-330" y="80" img="locations/level1/portrait_butler.png"/>
</phrase>
</page>
</dialog>"""

THANKS_CFG = """level1_thanks1;1;locations/level1/portrait_butler.png;-;audio/voice/level1_thanks1.ogg
level1_thanks2;0;locations/level1/portrait_player.png
---
level1_thanks3;1;locations/level1/portrait_butler.png

---"""

HINT_CFG = """hint_none;0;imagesdialog/narrator.png;-;audio/voice/hint_none.ogg

---"""

CALLING_CFG = """hint_calling;0;imagesdialog/narrator.png

---"""

PHONE_CFG = """hint_phone;0;imagesdialog/narrator.png

---"""

# label -> text; the voice lines are spoken from the same texts.
STRINGS = [
    ("tut_start", "Do you want tutorial hints?"),
    ("tut_coins", "Click the coin the arrow shows."),
    ("tut_photo", "Photo taken."),
    ("tut_bug", "You found the bug!"),
    ("introtext0", "Autumn, 1889. A letter with no signature has called you to Marrow Hall, "
                   "the old house at the edge of the moor."),
    ("introtext1", "Its owner vanished a week ago. Only the butler remains, polishing silver "
                   "that nobody will use."),
    ("introtext2", "Someone is listening behind the walls. Find what was hidden, and who hid it."),
    ("level1_FindCoins", "Coins"),
    ("level1_LightDesk", "Desk lamp"),
    ("level1_FindKey", "Key"),
    ("level1_OpenChest", "Open the chest"),
    ("level1_TalkButler", "Talk to the butler"),
    ("level1_ThankButler", "Report to the butler"),
    ("level1_key", "Old key"),
    ("level1_butler1", "Good evening. The master kept his coins in the old chest, and the key in his desk."),
    ("level1_butler2", "He often said the portrait in the hall saw everything. Perhaps a photograph of it would help."),
    ("level1_thanks1", "You found the listening device in the vase? Then someone in this house is spying."),
    ("level1_thanks2", "Whoever it is, they will not hear much more. Where does the porch door lead?"),
    ("level1_thanks3", "To the garden, and the lodge beyond it. Mind the steps in the dark."),
    ("hint_none", "Nothing to find here. Look in the hall."),
    ("hint_calling", "Someone is calling you."),
    ("hint_phone", "The line is quiet now."),
    ("level2_Done", "The porch door"),
]

VOICES = {
    "level1_butler1": "butler",
    "level1_butler2": "butler",
    "level1_thanks1": "butler",
    "level1_thanks2": "player",
    "level1_thanks3": "butler",
    "hint_none": "narrator",
}


def strings_xml():
    rows = []
    for label, text in STRINGS:
        rows.append('<Row><Cell><Data ss:Type="String">%s</Data></Cell><Cell><Data ss:Type="String">%s</Data></Cell></Row>'
                    % (escape(label), escape(text)))
    return ('<?xml version="1.0"?>\n<Workbook xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet">'
            '<Worksheet ss:Name="level"><Table>\n' + "\n".join(rows) + "\n</Table></Worksheet></Workbook>\n")


def build():
    P.write_text("levels/level1/level.cfg", room_records([
        ("hall", "locations/level1/hall.jpg", "", "audio/snd_tracks/hall.ogg", "audio/sfx/amb_clock.ogg"),
        ("desk", "locations/level1/desk.jpg", "hall", "", ""),
    ]))
    P.write_text("levels/level1/objects.cfg", objects_cfg(LEVEL1, LEVEL1_ORDER))
    P.write_text("levels/level1/logic.cfg", logic_cfg(LEVEL1_TASKS))
    P.write_text("levels/level1/tut_start.txt", "NONE,tut_start,422,300")
    # The arrow picture points down, so it needs no turn: it hovers just above the first coin.
    x, y = LEVEL1["coin1"][:2]
    P.write_text("levels/level1/tut_coins.txt", "TYPE_CLICK_OBJ=coin1,tut_coins,422,200,%d,%d" % (x, y - 58))
    P.write_text("levels/level1/tut_photo.txt", "TYPE_TIME=2500,tut_photo,422,200")
    P.write_text("levels/level1/tut_bug.txt", "TYPE_TIME=2500,tut_bug,422,200")
    P.write_text("levels/level1/butler.xml", BUTLER_XML)
    P.write_text("levels/level1/thanks.cfg", THANKS_CFG)
    P.write_text("levels/dialogs/dialog_hint.cfg", HINT_CFG)
    P.write_text("levels/dialogs/dialog_calling.cfg", CALLING_CFG)
    P.write_text("levels/dialogs/dialog_phone.cfg", PHONE_CFG)

    P.write_text("levels/level2/level.cfg", room_records([
        ("porch", "locations/level2/porch.jpg", "", "audio/snd_tracks/porch.ogg", ""),
    ]))
    P.write_text("levels/level2/objects.cfg", objects_cfg(LEVEL2, ["door"]))
    P.write_text("levels/level2/logic.cfg", logic_cfg(LEVEL2_TASKS))
    with open(os.path.join(HERE, "strings-level.xml"), "w", encoding="utf-8") as f:
        f.write(strings_xml())


def check(level):
    """Reads a level back the way the game's readers do and names every reference that points nowhere."""
    def lines(rel):
        with open(os.path.join(P.ASSETS, rel), encoding="utf-8") as f:
            text = f.read()
        if text.endswith("\n"):
            problems.append("%s ends with a line feed" % rel)
        return text.split("\n")

    def exists(rel, what):
        if rel and not os.path.exists(os.path.join(P.ASSETS, rel)):
            problems.append("%s: %s %s is missing" % (level, what, rel))

    problems = []
    rooms = lines("levels/%s/level.cfg" % level)
    if len(rooms) % 6:
        problems.append("level.cfg: %d lines, not whole records of six" % len(rooms))
    room_names = rooms[0::6]
    for k in range(0, len(rooms), 6):
        exists(rooms[k + 1], "background")
        if rooms[k + 2] and rooms[k + 2] not in room_names:
            problems.append("room %s: back location %s is no room" % (rooms[k], rooms[k + 2]))
        exists(rooms[k + 3], "music")
        exists(rooms[k + 4], "ambience")
    tasks = lines("levels/%s/logic.cfg" % level)
    if len(tasks) % 6:
        problems.append("logic.cfg: %d lines, not whole records of six" % len(tasks))
    task_names = [t.split(",")[0] for t in tasks[0::6]]
    for k in range(0, len(tasks), 6):
        for ref in filter(None, tasks[k + 1].split(",")):
            if ref not in task_names:
                problems.append("task %s: reference %s is no task" % (task_names[k // 6], ref))
        keyword, _, arg = tasks[k + 2].partition(":")
        if keyword in ("ShowTutorial", "StartDialog"):
            exists(arg, keyword)
        if keyword == "AddInventory":
            exists(arg.split(",")[1], "item image")
        if keyword == "SetTrigMClick" and arg.split("=")[1] not in task_names:
            problems.append("SetTrigMClick %s names no task" % arg)
        exists(tasks[k + 3], "click sound")
        exists(tasks[k + 4], "execution sound")
    objects = lines("levels/%s/objects.cfg" % level)
    if len(objects) % 7:
        problems.append("objects.cfg: %d lines, not whole records of seven" % len(objects))
    for k in range(0, len(objects), 7):
        sprite = objects[k + 2]
        if sprite and sprite.split(".", 1)[1] not in ("png", "xml", "lua"):
            problems.append("object %s: sprite %s has no usable extension" % (objects[k], sprite))
        exists(sprite, "sprite")
        for piece in filter(None, objects[k + 4].split(",")):
            for name in piece.split("=")[1].split("-"):
                if name not in task_names:
                    problems.append("object %s: action %s is no task" % (objects[k], name))
        flags = dict(p.split("=") for p in objects[k + 5].split(",") if "=" in p)
        if flags.get("Location") not in room_names:
            problems.append("object %s: location %s is no room" % (objects[k], flags.get("Location")))
    for rel in os.listdir(os.path.join(P.ASSETS, "levels", level)):
        path = "levels/%s/%s" % (level, rel)
        if rel.endswith(".txt"):
            fields = lines(path)[-1].split(",")
            if len(fields) < 4:
                problems.append("%s: fewer than four fields" % path)
        if rel.endswith(".xml"):
            import xml.dom.minidom
            doc = xml.dom.minidom.parse(os.path.join(P.ASSETS, path))
            for tag, attr in (("phrase", "sound"), ("obj", "img")):
                for node in doc.getElementsByTagName(tag):
                    exists(node.getAttribute(attr), "dialog file")
        if rel.endswith(".cfg") and rel not in ("level.cfg", "logic.cfg", "objects.cfg"):
            for line in lines(path):
                parts = [p for p in line.split(";") if p]
                for part in parts[2:]:
                    if part != "-":
                        exists(part, "dialog file")
    return problems


if __name__ == "__main__":
    build()
    found = check("level1") + check("level2")
    for p in found:
        print("levels: " + p)
    raise SystemExit(1 if found else 0)
