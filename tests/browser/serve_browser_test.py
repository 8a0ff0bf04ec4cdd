#!/usr/bin/env python3
"""`nodehost serve` in a real browser: headless Chromium driven by Selenium.

The page loads with no console error, its tiles paint (the screenshot's pixels
where a tile lies are that tile's), a click shows every node's value, an edit
of the graph file changes the picture, and Ctrl-C's signal ends the server. With --screenshot PATH it also
writes the page as the browser shows it (scripts/pictures.sh makes the
README's picture so).

Usage: serve_browser_test.py --nodehost PATH --plugin PATH --graphs DIR [--screenshot PNG]
"""
import argparse
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import urllib.request
import zlib

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By

WIDTH, HEIGHT = 1280, 720


def decode_png(data):
    """8-bit RGB or RGBA PNG to (width, height, rows of RGB bytes)."""
    assert data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG'
    pos, idat = 8, b''
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            width, height, depth, color = struct.unpack('>IIBB', body[:10])
            assert depth == 8 and color in (2, 6), f'PNG of depth {depth}, colour type {color}'
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    channels = 3 if color == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        previous = line
        rows.append(bytes(line) if channels == 3 else bytes(v for j, v in enumerate(line) if j % 4 != 3))
    return width, height, rows


def wait_for(what, check, seconds=60, driver=None):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        result = check()
        if result:
            return result
        time.sleep(0.05)
    if driver:
        print(driver.execute_script('''return [...document.querySelectorAll('img.leaflet-tile')].map((t) =>
            t.src + ' ' + t.complete + ' ' + t.className + ' ' + getComputedStyle(t).opacity).join('\\n')'''))
    raise AssertionError(f'timed out waiting for {what}')


class Check:
    def __init__(self):
        self.failures = 0

    def __call__(self, ok, what):
        print(('PASS ' if ok else 'FAIL ') + what, flush=True)
        self.failures += 0 if ok else 1


def tiles_loaded(driver, version):
    """The loaded tiles of `version` and whether none of the page's tiles still loads."""
    return driver.execute_script('''
        const tiles = [...document.querySelectorAll('img.leaflet-tile')];
        // Loaded, and faded in: Leaflet shows a new tile by raising its opacity.
        const opaque = (t) => getComputedStyle(t).opacity === '1' && getComputedStyle(t.parentElement).opacity === '1';
        const loading = tiles.filter((t) => !t.complete || !t.classList.contains('leaflet-tile-loaded') || !opaque(t));
        const mine = tiles.filter((t) => t.src.includes('/tile/' + arguments[0] + '/') && t.complete &&
                                         t.classList.contains('leaflet-tile-loaded'));
        return loading.length === 0 && mine.length > 0 ? mine.map((t) => {
          const r = t.getBoundingClientRect();
          return {src: t.src, x: r.left, y: r.top, w: r.width, h: r.height};
        }) : null;''', version)


def tile_on_screen(screenshot, tile):
    """The share of a fully visible tile's pixels that the screenshot shows as they are in the tile."""
    width, height, rows = screenshot
    x0, y0 = round(tile['x']), round(tile['y'])
    tw, th, tile_rows = decode_png(urllib.request.urlopen(tile['src']).read())
    same = total = 0
    for y in range(th):
        for x in range(tw):
            sx, sy = x0 + x, y0 + y
            if not (0 <= sx < width and 0 <= sy < height):
                continue
            total += 1
            same += screenshot[2][sy][3 * sx:3 * sx + 3] == tile_rows[y][3 * x:3 * x + 3]
    return same / total if total else 0.0, tile_rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--nodehost', required=True)
    parser.add_argument('--plugin', required=True)
    parser.add_argument('--graphs', required=True)
    parser.add_argument('--screenshot')
    parser.add_argument('--chromium', default=shutil.which('chromium') or '/usr/bin/chromium')
    parser.add_argument('--chromedriver', default=shutil.which('chromedriver') or '/usr/bin/chromedriver')
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix='serve_browser_')
    graph = os.path.join(work, 'planet.json')
    shutil.copy(os.path.join(args.graphs, 'planet.json'), graph)
    # Ended by Ctrl-C's signal, which a shell's background job may have been
    # told to ignore: the server gets its default.
    # The graph by its name in the folder the server runs in, as a user starts it.
    server = subprocess.Popen([os.path.abspath(args.nodehost), '--plugin', os.path.abspath(args.plugin), 'serve',
                               'planet.json', '--port', '0'], cwd=work, stdout=subprocess.PIPE, text=True,
                              preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    driver = None
    check = Check()
    try:
        line = server.stdout.readline()
        base = line.split(' at ', 1)[1].split('/ ', 1)[0] + '/'
        options = Options()
        options.binary_location = args.chromium
        for flag in ('--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                     '--disable-background-networking', '--disable-component-update', '--disable-sync',
                     f'--user-data-dir={os.path.join(work, "profile")}', f'--window-size={WIDTH},{HEIGHT}',
                     '--force-device-scale-factor=1', '--hide-scrollbars'):
            options.add_argument(flag)
        if os.geteuid() == 0:
            options.add_argument('--no-sandbox')  # Chromium's sandbox refuses to run as root
        options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
        driver = webdriver.Chrome(service=Service(args.chromedriver), options=options)
        driver.get(base)

        tiles = wait_for('the first tiles', lambda: tiles_loaded(driver, 1))
        check(len(tiles) >= 4, f'the page shows {len(tiles)} tiles of version 1')
        errors = [entry for entry in driver.get_log('browser') if entry['level'] == 'SEVERE']
        check(not errors, 'no console error' + ''.join(f'\n  {e["message"]}' for e in errors))

        shot = decode_png(driver.get_screenshot_as_png())
        colours = {shot[2][y][3 * x:3 * x + 3] for y in range(0, shot[1], 7) for x in range(0, shot[0], 7)}
        check(len(colours) > 100, f'the screenshot is no blank: {len(colours)} colours')
        inside = [t for t in tiles if t['x'] >= 0 and t['y'] >= 0 and t['x'] + t['w'] <= WIDTH - 400
                  and t['y'] + t['h'] <= HEIGHT]
        check(bool(inside), 'a tile lies whole in view')
        before = None
        if inside:
            share, before = tile_on_screen(shot, inside[0])
            check(share > 0.99, f'the screen shows the tile {inside[0]["src"].split("?")[0]} as served ({share:.4f}) '
                                f'at {inside[0]["x"]},{inside[0]["y"]}')

        # A click: every node's value at that point.
        layers = json.loads(urllib.request.urlopen(base + 'state').read())['layers']
        map_element = driver.find_element(By.ID, 'map')
        ActionChains(driver).move_to_element_with_offset(map_element, 40, 30).click().perform()
        rows = wait_for('the probe table', lambda: driver.find_elements(By.CSS_SELECTOR, '#probe tr') or None)
        text = driver.find_element(By.ID, 'where').text + driver.find_element(By.ID, 'probe').text
        check(len(rows) == 1 + len(layers), f'the probe shows {len(rows) - 1} nodes of {len(layers)}')
        check('minimum area' in text and 'depth' in text, 'the probe names the minimum area and the node "depth"')
        check(bool(driver.find_element(By.ID, 'cursor').text), 'the value under the cursor shows')
        if args.screenshot:
            driver.save_screenshot(args.screenshot)
            print(f'wrote {args.screenshot}')

        # Zooming in by the button, a step as soon as the last one is shown: the
        # deeper tiles paint, and the ones that left the view on the way are
        # dropped without an error.
        zoom_in = driver.find_element(By.CSS_SELECTOR, '.leaflet-control-zoom-in')
        for zoom in range(2, 6):
            zoom_in.click()  # as soon as the last zoom's animation ends, before its tiles are in
            wait_for(f'zoom {zoom}', lambda: driver.execute_script(
                "return map.getZoom() === arguments[0] && !document.querySelector('.leaflet-zoom-anim')", zoom))
        # Long enough for a build under a sanitizer, whose tiles are many times slower.
        deep = wait_for('the tiles of zoom 5',
                        lambda: (lambda t: t if t and all('/5/' in x['src'] for x in t) else None)(tiles_loaded(driver, 1)),
                        seconds=150, driver=driver)
        check(len(deep) >= 4, f'{len(deep)} tiles of zoom 5 paint')
        errors = [entry for entry in driver.get_log('browser') if entry['level'] == 'SEVERE']
        check(not errors, 'no console error while zooming' + ''.join(f'\n  {e["message"]}' for e in errors))
        driver.execute_script('map.setZoom(1, {animate: false})')
        wait_for('zoom 1 again', lambda: (lambda t: t if t and all('/1/' in x['src'].split('/tile/1/0', 1)[1][:3] for x in t)
                                          else None)(tiles_loaded(driver, 1)))

        # An edit of the file: the new version paints, and the picture changes.
        edited = time.monotonic()
        shutil.copy(os.path.join(args.graphs, 'land_and_sea.json'), graph)
        wait_for('version 2 on the page', lambda: 'version 2' in driver.find_element(By.ID, 'title').text)
        tiles = wait_for('the tiles of version 2', lambda: tiles_loaded(driver, 2))
        seconds = time.monotonic() - edited
        stale = driver.execute_script(
            "return [...document.querySelectorAll('img.leaflet-tile')].filter((t) => t.src.includes('/tile/1/')).length")
        check(stale == 0, f'no tile of version 1 is left on the page ({stale})')
        check(seconds < 5, f'the edit showed in {seconds:.2f} s')
        shot = decode_png(driver.get_screenshot_as_png())
        same_place = [t for t in tiles if inside and t['x'] == inside[0]['x'] and t['y'] == inside[0]['y']]
        if same_place:
            share, after = tile_on_screen(shot, same_place[0])
            check(share > 0.99, f'the screen shows the new tile as served ({share:.4f})')
            check(after != before, 'the edit changed the picture')
        else:
            check(False, 'a tile of version 2 lies where the one of version 1 lay')
        errors = [entry for entry in driver.get_log('browser') if entry['level'] == 'SEVERE']
        check(not errors, 'still no console error' + ''.join(f'\n  {e["message"]}' for e in errors))
    finally:
        if driver:
            driver.quit()
        server.send_signal(signal.SIGINT)
        status = server.wait(timeout=30)
        shutil.rmtree(work, ignore_errors=True)
    check(status == 0, f'the server ended cleanly on Ctrl-C, SIGINT (status {status})')
    print(f'{check.failures} failed' if check.failures else 'all passed')
    return 1 if check.failures else 0


if __name__ == '__main__':
    sys.exit(main())
