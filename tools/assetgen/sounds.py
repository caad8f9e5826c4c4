"""The game's sounds: effects and music loops synthesised with sox, the conversation's voices spoken by
espeak-ng, all encoded to Ogg Vorbis with oggenc at a modest quality."""
import os
import shutil
import subprocess
import tempfile

import paint as P
from levels import STRINGS, VOICES

RATE = "22050"
TMP = tempfile.mkdtemp(prefix="velmora-sounds-")


def sox(*args):
    # Repeatable noise and no dither: a re-made file is byte-identical when nothing changed.
    subprocess.run(["sox", "-q", "-R", "-D"] + [str(a) for a in args], check=True)


def tone(name, *synth_and_effects):
    """One sox synth call into a temporary wav; returns its path."""
    path = os.path.join(TMP, name + ".wav")
    # Float samples in between, so that no step clips before the final level is set.
    sox("-n", "-r", RATE, "-c", "1", "-e", "floating-point", "-b", "32", path, *synth_and_effects)
    return path


def mix(name, parts, effects=()):
    """Mixes (path, start seconds) parts into one wav."""
    padded = []
    for k, (path, start) in enumerate(parts):
        out = os.path.join(TMP, "%s_p%d.wav" % (name, k))
        sox(path, out, "pad", "%.3f" % start)
        padded.append(out)
    path = os.path.join(TMP, name + ".wav")
    if len(padded) == 1:
        sox(padded[0], path, *effects)
    else:
        sox("-m", *padded, path, *effects)
    return path


def encode(wav, rel, quality=1, length=None):
    out = os.path.join(P.ASSETS, rel)
    os.makedirs(os.path.dirname(out), exist_ok=True)
    src = wav
    if length is not None:
        # A loop is cut to its exact length and what rings on past the end (echoes, the last
        # notes' decay) is laid over its start, so it wraps without a seam.
        base = os.path.join(TMP, os.path.basename(rel))
        longer = base + ".long.wav"
        sox(wav, longer, "pad", "0", "%.3f" % (2 * length))
        head = base + ".head.wav"
        tail = base + ".tail.wav"
        sox(longer, head, "trim", "0", "%.3f" % length)
        sox(longer, tail, "trim", "%.3f" % length, "%.3f" % length)
        src = base + ".loop.wav"
        sox("-m", "-v", "1", head, "-v", "1", tail, src)
    norm = os.path.join(TMP, os.path.basename(rel) + ".norm.wav")
    sox(src, "-e", "signed-integer", "-b", "16", norm, "gain", "-n", "-1")
    # A fixed stream serial keeps a re-made file byte-identical when nothing changed.
    subprocess.run(["oggenc", "-Q", "-s", "1", "-q", str(quality), "-o", out, norm], check=True)
    return out


def note(freq):
    return "%.3f" % freq


# ---------------------------------------------------------------- effects

def effects():
    sfx = "audio/sfx/"
    encode(mix("error", [
        (tone("e1", "synth", "0.11", "square", "196", "lowpass", "1500", "fade", "q", "0.005", "0.11", "0.04", "vol", "0.5"), 0),
        (tone("e2", "synth", "0.16", "square", "147", "lowpass", "1200", "fade", "q", "0.005", "0.16", "0.08", "vol", "0.5"), 0.12)]),
        sfx + "error.ogg")
    chime = []
    for k, f in enumerate((880, 1108.73, 1318.51)):
        chime.append((tone("f%d" % k, "synth", "0.9", "sine", note(f), "sine", note(f * 2.01), "fade", "q", "0.003", "0.9", "0.85", "vol", "0.35"), k * 0.07))
    encode(mix("found", chime, ("reverb", "30")), sfx + "found.ogg")
    encode(mix("pickup", [
        (tone("p1", "synth", "0.25", "pinknoise", "highpass", "2000", "fade", "q", "0.12", "0.25", "0.12", "vol", "0.25"), 0),
        (tone("p2", "synth", "0.5", "sine", "1567.98", "fade", "q", "0.003", "0.5", "0.45", "vol", "0.35"), 0.18)], ("reverb", "25")),
        sfx + "pickup.ogg")
    arp = []
    for k, f in enumerate((523.25, 659.25, 783.99, 1046.5)):
        arp.append((tone("t%d" % k, "synth", "1.0", "pluck", note(f), "fade", "q", "0.002", "1.0", "0.9", "vol", "0.5"), k * 0.09))
    encode(mix("task_done", arp, ("reverb", "40")), sfx + "task_done.ogg")
    encode(mix("switch", [
        (tone("s1", "synth", "0.02", "whitenoise", "highpass", "3000", "vol", "0.6"), 0),
        (tone("s2", "synth", "0.03", "square", "2400", "fade", "q", "0.001", "0.03", "0.025", "vol", "0.3"), 0.005)]),
        sfx + "switch.ogg")
    clicks = []
    for k, (f, t) in enumerate(((3200, 0), (2500, 0.09), (1800, 0.2))):
        clicks.append((tone("u%d" % k, "synth", "0.06", "square", str(f), "bandpass", str(f), "600", "fade", "q", "0.001", "0.06", "0.05", "vol", "0.6"), t))
    clicks.append((tone("u9", "synth", "0.3", "sine", "620", "sine", "1247", "fade", "q", "0.002", "0.3", "0.28", "vol", "0.25"), 0.2))
    encode(mix("unlock", clicks, ("reverb", "15")), sfx + "unlock.ogg")
    encode(mix("creak", [
        (tone("c1", "synth", "0.55", "sawtooth", "95:150", "bandpass", "900", "400", "tremolo", "23", "80", "fade", "q", "0.05", "0.55", "0.2", "vol", "0.5"), 0),
        (tone("c2", "synth", "0.4", "brownnoise", "lowpass", "500", "fade", "q", "0.1", "0.4", "0.2", "vol", "0.3"), 0.05)], ("reverb", "20")),
        sfx + "creak.ogg")
    bell = []
    for k, (f, a) in enumerate(((1244.5, 0.4), (2710, 0.2), (3340, 0.12), (622.3, 0.2))):
        bell.append((tone("b%d" % k, "synth", "1.6", "sine", note(f), "fade", "q", "0.002", "1.6", "1.55", "vol", str(a)), 0))
    encode(mix("bell", bell, ("reverb", "35")), sfx + "bell.ogg")
    encode(mix("bug", [
        (tone("g1", "synth", "0.08", "sine", "2200:3300", "vol", "0.4"), 0),
        (tone("g2", "synth", "0.08", "sine", "2200:3300", "vol", "0.4"), 0.12),
        (tone("g3", "synth", "0.4", "sine", "120", "tremolo", "30", "90", "fade", "q", "0.01", "0.4", "0.2", "vol", "0.3"), 0.2)]),
        sfx + "bug.ogg")
    sparkle = []
    for k in range(7):
        f = 1500 * (1.12 ** k)
        sparkle.append((tone("h%d" % k, "synth", "0.35", "sine", note(f), "fade", "q", "0.002", "0.35", "0.3", "vol", "0.25"), k * 0.05))
    encode(mix("hint", sparkle, ("reverb", "50")), sfx + "hint.ogg")
    encode(mix("photoclick", [
        (tone("ph1", "synth", "0.03", "whitenoise", "highpass", "1500", "vol", "0.7"), 0),
        (tone("ph2", "synth", "0.12", "pinknoise", "bandpass", "2500", "1500", "fade", "q", "0.005", "0.12", "0.1", "vol", "0.4"), 0.04),
        (tone("ph3", "synth", "0.03", "whitenoise", "highpass", "2000", "vol", "0.5"), 0.16)]),
        sfx + "photoclick.ogg")
    encode(tone("getabutton", "synth", "0.12", "sine", "1318.5", "sine", "2637", "fade", "q", "0.002", "0.12", "0.1", "vol", "0.3"),
           sfx + "getabutton.ogg")
    encode(tone("menu_focus", "synth", "0.06", "sine", "1760", "fade", "q", "0.002", "0.06", "0.05", "vol", "0.25"),
           sfx + "menu_focus.ogg")
    encode(mix("menu_click", [
        (tone("mc1", "synth", "0.015", "whitenoise", "highpass", "2500", "vol", "0.5"), 0),
        (tone("mc2", "synth", "0.15", "sine", "880", "fade", "q", "0.002", "0.15", "0.13", "vol", "0.35"), 0.005)]),
        sfx + "menu_click.ogg")
    encode(tone("next", "synth", "0.35", "pinknoise", "bandpass", "1800", "1400", "fade", "q", "0.08", "0.35", "0.2", "vol", "0.45"),
           sfx + "next.ogg")
    encode(tone("menu_open", "synth", "0.5", "pinknoise", "lowpass", "1200", "fade", "q", "0.2", "0.5", "0.25", "vol", "0.5"),
           sfx + "menu_open.ogg")
    encode(mix("door", [
        (tone("d1", "synth", "0.7", "sawtooth", "80:130", "bandpass", "700", "300", "tremolo", "19", "70", "fade", "q", "0.05", "0.7", "0.3", "vol", "0.4"), 0),
        (tone("d2", "synth", "0.35", "brownnoise", "lowpass", "250", "fade", "q", "0.005", "0.35", "0.3", "vol", "0.9"), 0.65)], ("reverb", "40")),
        sfx + "door.ogg")
    for k, f in enumerate((2900, 3300, 2600, 3100)):
        encode(tone("type%d" % k, "synth", "0.025", "whitenoise", "bandpass", str(f), "800", "fade", "q", "0.001", "0.025", "0.02", "vol", "0.5"),
               sfx + "sfx_typing_%02d.ogg" % (k + 1))
    # The clock in the hall: tick and tock, a second apart, looped.
    encode(mix("clock", [
        (tone("ck1", "synth", "0.04", "square", "2100", "bandpass", "2100", "400", "fade", "q", "0.001", "0.04", "0.035", "vol", "0.5"), 0),
        (tone("ck2", "synth", "0.04", "square", "1600", "bandpass", "1600", "400", "fade", "q", "0.001", "0.04", "0.035", "vol", "0.45"), 1.0)],
        ("reverb", "30")), sfx + "amb_clock.ogg", length=2.0)


# ---------------------------------------------------------------- music loops

A3, C4, D4, E4, F4, G4, A4, B4, C5, D5, E5 = 220.0, 261.626, 293.665, 329.628, 349.228, 391.995, 440.0, 493.883, 523.251, 587.330, 659.255


def pad(name, freqs, length, vol):
    """A soft chord pad whose partials repeat exactly over the loop (frequencies rounded to 1/length Hz)."""
    parts = []
    step = 1.0 / length
    for k, f in enumerate(freqs):
        fr = round(f / step) * step
        parts.append((tone("%s_%d" % (name, k), "synth", "%.3f" % length, "sine", note(fr), "sine", note(round(f * 2 / step) * step),
                           "tremolo", "%.4f" % (2 * step), "25", "vol", str(vol)), 0))
    return mix(name, parts)


def melody(name, notes, beat, vol, kind="pluck", decay=1.4):
    parts = []
    for k, (f, at) in enumerate(notes):
        if f is None:
            continue
        parts.append((tone("%s_%d" % (name, k), "synth", "%.3f" % decay, kind, note(f), "fade", "q", "0.005", "%.3f" % decay,
                           "%.3f" % (decay * 0.9), "vol", str(vol)), at * beat))
    return mix(name, parts)


def music():
    # Main menu: A minor, slow, a music-box figure over a pad; 12 s.
    L = 12.0
    beat = 0.5
    figure = [(A4, 0), (C5, 1), (E5, 2), (C5, 3), (B4, 4), (D5, 5), (E5, 6), (D5, 7),
              (A4, 8), (C5, 9), (E5, 10), (G4, 11), (F4, 12), (A4, 13), (C5, 14), (B4, 15),
              (A4, 16), (E4, 17), (A4, 18), (C5, 19)]
    lead = melody("menu_lead", figure, beat, 0.35, decay=1.8)
    bed = pad("menu_pad", (A3, C4, E4), L, 0.12)
    encode(mix("menu", [(bed, 0), (lead, 0)], ("reverb", "60")), "audio/snd_tracks/menu.ogg", quality=1, length=L)
    # The hall: a slower, lower figure with the clock's pulse implied; 12 s.
    figure = [(E4, 0), (G4, 2), (B4, 3), (A4, 4), (E4, 6), (D4, 8), (F4, 10), (A4, 11), (G4, 12), (E4, 14),
              (C4, 16), (E4, 18), (G4, 19), (F4, 20), (E4, 22)]
    lead = melody("hall_lead", figure, 0.5, 0.3, kind="sine", decay=1.6)
    bed = pad("hall_pad", (A3 / 2, E4 / 2, A3), L, 0.12)
    encode(mix("hall", [(bed, 0), (lead, 0)], ("reverb", "70")), "audio/snd_tracks/hall.ogg", quality=1, length=L)
    # The intro's ambience: wind over a low drone; 10 s.
    L = 10.0
    drone = pad("intro_pad", (55.0, 82.5, 110.0), L, 0.18)
    wind = tone("wind", "synth", "%.3f" % L, "pinknoise", "lowpass", "700", "tremolo", "0.2", "60", "vol", "0.25")
    encode(mix("intro", [(drone, 0), (wind, 0)], ("reverb", "50")), "audio/snd_tracks/1.ogg", quality=0, length=L)
    # The lodge: crickets and a soft night pad; 8 s.
    L = 8.0
    crick = []
    for k in range(8):
        crick.append((tone("cr%d" % k, "synth", "0.25", "sine", "4200", "tremolo", "40", "100", "fade", "q", "0.02", "0.25", "0.05", "vol", "0.08"), k * 1.0 + 0.3 * (k % 3)))
    bed = pad("lodge_pad", (D4 / 2, A3, D4), L, 0.1)
    encode(mix("lodge", [(bed, 0)] + crick, ("reverb", "40")), "audio/snd_tracks/lodge.ogg", quality=0, length=L)


# ---------------------------------------------------------------- voices

VOICE_ARGS = {
    "butler": ["-v", "en-gb+m3", "-p", "28", "-s", "145"],
    "player": ["-v", "en-gb+f3", "-p", "62", "-s", "160"],
    "narrator": ["-v", "en+m1", "-p", "40", "-s", "150"],
}


def voices():
    texts = dict(STRINGS)
    for label, who in VOICES.items():
        raw = os.path.join(TMP, label + ".raw.wav")
        subprocess.run(["espeak-ng"] + VOICE_ARGS[who] + ["-w", raw, texts[label]], check=True)
        wav = os.path.join(TMP, label + ".wav")
        sox(raw, "-r", RATE, "-c", "1", "-e", "floating-point", "-b", "32", wav, "highpass", "120", "reverb", "20")
        encode(wav, "audio/voice/%s.ogg" % label, quality=0)


def build():
    try:
        effects()
        music()
        voices()
    finally:
        shutil.rmtree(TMP, ignore_errors=True)


if __name__ == "__main__":
    build()
