#!/usr/bin/env python3
"""Tiles per second of `nodehost serve` and the time from a graph edit to its first new tile.

Two servers of the default graph run at once, one rendering on 1 thread and one
on every core, and are asked in turn, round after round, for the same tiles:
32 at each zoom, fetched by 4 connections a render thread at once (at most 16). Before each round the
graph file is rewritten (a space more), so that every tile is a new version's
and none comes from the cache. The table gives each zoom's median tiles per
second over the rounds and the ratio of the two servers measured in the same
rounds. Then the file is edited several times on the server of every core: the
time from the write to the first tile of the new version received, median and
range. (A page asks for the graph's version every 300 ms, which adds up to that
much before it asks for the tile.)

Usage: bench/serve_bench.py [NODEHOST] [--rounds N] [--zooms "2 6 10 14"] [--edits N]
"""
import argparse
import http.client
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

TILES = 32
# Connections at once: enough to keep every render thread busy, and within the
# server's bound of 4 waiting tiles a thread, beyond which it answers 503.
CONNECTIONS_PER_THREAD = 4
MOST_CONNECTIONS = 16


class Server:
    def __init__(self, nodehost, graph, threads):
        self.graph = graph
        self.process = subprocess.Popen([nodehost, 'serve', graph, '--port', '0', '--threads', str(threads)],
                                        stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        self.port = int(line.split('127.0.0.1:', 1)[1].split('/', 1)[0])

    def get(self, path, connection=None):
        own = connection is None
        connection = connection or http.client.HTTPConnection('127.0.0.1', self.port, timeout=120)
        connection.request('GET', path)
        response = connection.getresponse()
        body = response.read()
        if own:
            connection.close()
        if response.status != 200:
            raise RuntimeError(f'{path}: {response.status} {body[:200]!r}')
        return body

    def version(self):
        return json.loads(self.get('/state'))['version']

    def new_version(self, text):
        """Writes the graph file and waits for the server to serve it."""
        before = self.version()
        with open(self.graph, 'w') as f:
            f.write(text)
        while self.version() == before:
            time.sleep(0.005)
        return self.version()

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(timeout=60)


def tiles_of(zoom):
    """32 tiles about the middle of the map at a zoom: a band across the equator."""
    columns, rows = 2 << zoom, 1 << zoom
    if columns * rows <= TILES:
        return [(x, y) for y in range(rows) for x in range(columns)][:TILES]
    width = min(columns, 8)
    x0, y0 = columns // 2 - width // 2, max(0, rows // 2 - TILES // width // 2)
    return [(x0 + i % width, y0 + i // width) for i in range(TILES)]


def fetch_all(server, version, zoom, connections):
    """Seconds to fetch the zoom's tiles over that many connections at once."""
    tiles = tiles_of(zoom)
    lock, next_tile, errors = threading.Lock(), [0], []

    def work():
        connection = http.client.HTTPConnection('127.0.0.1', server.port, timeout=120)
        try:
            while True:
                with lock:
                    if next_tile[0] >= len(tiles) or errors:
                        break
                    x, y = tiles[next_tile[0]]
                    next_tile[0] += 1
                server.get(f'/tile/{version}/0/{zoom}/{x}/{y}.png', connection)
        except Exception as e:  # every tile counts: a failed one fails the run
            with lock:
                errors.append(e)
        connection.close()

    start = time.perf_counter()
    workers = [threading.Thread(target=work) for _ in range(connections)]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    if errors:
        raise errors[0]
    return len(tiles), time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('nodehost', nargs='?', default='build/release/bin/nodehost')
    parser.add_argument('--rounds', type=int, default=5)
    parser.add_argument('--zooms', default='2 6 10 14')
    parser.add_argument('--edits', type=int, default=9)
    args = parser.parse_args()
    zooms = [int(z) for z in args.zooms.split()]
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, '..', 'examples', 'graphs', 'planet.json')) as f:
        text = f.read()
    cores = os.cpu_count()

    work = tempfile.mkdtemp(prefix='serve_bench_')
    servers = {}
    try:
        for threads in (1, cores):
            graph = os.path.join(work, f'planet{threads}.json')
            with open(graph, 'w') as f:
                f.write(text)
            servers[threads] = Server(args.nodehost, graph, threads)
        rates = {(t, z): [] for t in servers for z in zooms}
        ratios = {z: [] for z in zooms}
        for round_ in range(args.rounds):
            for zoom in zooms:
                rate = {}
                for threads, server in servers.items():
                    version = server.new_version(text + ' ' * (round_ * len(zooms) + zooms.index(zoom) + 1))
                    count, seconds = fetch_all(server, version, zoom,
                                               min(MOST_CONNECTIONS, CONNECTIONS_PER_THREAD * threads))
                    rate[threads] = count / seconds
                    rates[(threads, zoom)].append(rate[threads])
                ratios[zoom].append(rate[cores] / rate[1])
        print(f'tiles of 256 x 256 per second, the default graph, median of {args.rounds} rounds '
              f'({TILES} new tiles a zoom a round; {CONNECTIONS_PER_THREAD} connections a render thread, '
              f'at most {MOST_CONNECTIONS})')
        print(f'{"zoom":>5} {"m/pixel":>9} {"1 thread":>10} {f"{cores} threads":>11} {"ratio":>7}')
        for zoom in zooms:
            metres = 2 * 3.141592653589793 * 6371000 / (512 << zoom)
            print(f'{zoom:>5} {metres:>9.3g} {statistics.median(rates[(1, zoom)]):>10.1f} '
                  f'{statistics.median(rates[(cores, zoom)]):>11.1f} {statistics.median(ratios[zoom]):>7.2f}')

        server = servers[cores]
        delays = []
        for edit in range(args.edits):
            before = server.version()
            start = time.perf_counter()
            with open(server.graph, 'w') as f:
                f.write(text + '\n' * (edit + 1))
            version = before
            while version == before:
                version = server.version()
                if version == before:
                    time.sleep(0.005)
            server.get(f'/tile/{version}/0/2/3/1.png')
            delays.append(time.perf_counter() - start)
        print(f'\nedit to first new tile ({cores} threads, zoom 2): median {statistics.median(delays) * 1000:.0f} ms, '
              f'{min(delays) * 1000:.0f} to {max(delays) * 1000:.0f} ms over {args.edits} edits')
    finally:
        for server in servers.values():
            server.stop()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
