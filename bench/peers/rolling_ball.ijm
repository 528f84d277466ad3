// ImageJ's rolling-ball background subtraction on the display benchmark's
// 4096 x 4096 16-bit gel (12 significant bits, left-aligned): sloped
// background, bands and noise. Argument: "<ball radius> <runs> [image file]"
// (with a file, that image is used instead of the generated gel); prints the
// median and the fastest run in milliseconds, each on a fresh copy.
args = split(getArgument(), " ");
radius = parseInt(args[0]);
runs = parseInt(args[1]);
setBatchMode(true);
w = 4096;
h = 4096;
if (args.length > 2) {
    open(args[2]);
} else {
    newImage("gel", "16-bit black", w, h, 1);
    random("seed", 5);
    for (y = 0; y < h; y++) {
        for (x = 0; x < w; x++) {
            v = 300 + floor((x + y) / 8) + floor(random() * 64);
            if ((x % 256) > 60 && (x % 256) < 190 && (y % 128) > 50 && (y % 128) < 70)
                v = v + 2500;
            if (v > 4095)
                v = 4095;
            setPixel(x, y, v * 16);
        }
    }
}
id = getImageID();
times = newArray(runs);
for (i = 0; i < runs; i++) {
    selectImage(id);
    run("Duplicate...", "title=work");
    t0 = getTime();
    run("Subtract Background...", "rolling=" + radius);
    times[i] = getTime() - t0;
    close();
}
Array.sort(times);
print("peer_rolling_ball radius=" + radius + " median_ms=" + times[floor(runs / 2)] + " min_ms=" + times[0]);
