"""Runs one libFuzzer target until its coverage stops growing.

    plateau.py <log> <quiet minutes> <most minutes> -- <fuzzer> <args...>

Stops the fuzzer once neither cov nor ft has grown for the quiet minutes, or
at the most minutes, and prints minutes, runs, cov, ft and the minute of the
last growth. A crash, timeout or out-of-memory ends the fuzzer on its own;
its status is passed on.

Every minute a line "minute runs cov ft" goes to <log>.curve, so a long run
can be watched; at the end the curve is summed up at fixed minutes, with the
growth of the last 20 minutes as a share of all growth since the corpus was
loaded (a run that never goes quiet still shows whether it levels off).
"""
import os
import re
import signal
import subprocess
import sys
import threading
import time

STATS = re.compile(r'^#(\d+):?\s+(?:[A-Za-z]+\s+)?cov: (\d+) ft: (\d+)')
CHECKPOINTS = (0, 10, 20, 40, 60)
TAIL_MINUTES = 20


def value_at(curve, minute):
    """The last sample taken at or before the minute, or None."""
    seen = [sample for sample in curve if sample[0] <= minute]
    return seen[-1] if seen else None


def share(first, tail, last):
    grown = last - first
    return 100.0 * (last - tail) / grown if grown > 0 else 0.0


def summary(curve):
    """Lines describing the curve: (minute, runs, cov, ft) samples in order."""
    if not curve:
        return ['no counts read']
    end = curve[-1]
    lines = ['minute      runs    cov     ft']
    for minute in CHECKPOINTS:
        sample = value_at(curve, minute) or (curve[0] if minute == 0 else None)  # minute 0: corpus loaded
        if sample and minute < end[0]:
            lines.append(f'{minute:6.1f} {sample[1]:9d} {sample[2]:6d} {sample[3]:6d}')
    lines.append(f'{end[0]:6.1f} {end[1]:9d} {end[2]:6d} {end[3]:6d}  (end)')
    tail = value_at(curve, end[0] - TAIL_MINUTES) or curve[0]
    lines.append(f'growth in the last {TAIL_MINUTES} minutes: '
                 f'cov {end[2] - tail[2]} ({share(curve[0][2], tail[2], end[2]):.1f}% of {end[2] - curve[0][2]}), '
                 f'ft {end[3] - tail[3]} ({share(curve[0][3], tail[3], end[3]):.1f}% of {end[3] - curve[0][3]})')
    return lines


def main():
    log_path, quiet, most = sys.argv[1], float(sys.argv[2]) * 60, float(sys.argv[3]) * 60
    command = sys.argv[sys.argv.index('--') + 1:]
    start = time.monotonic()
    state = {'runs': 0, 'cov': 0, 'ft': 0, 'grew': start}
    curve = []
    lock = threading.Lock()
    with open(log_path, 'w') as log, open(log_path + '.curve', 'w') as curve_file:
        fuzzer = subprocess.Popen(command, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, text=True, errors='replace',
                                  start_new_session=True)

        def sample(now):
            curve.append(((now - start) / 60, state['runs'], state['cov'], state['ft']))
            curve_file.write('%.1f %d %d %d\n' % curve[-1])
            curve_file.flush()

        def read():
            for line in fuzzer.stdout:
                log.write(line)
                log.flush()
                m = STATS.match(line)
                if not m:
                    continue
                runs, cov, ft = map(int, m.groups())
                with lock:
                    state['runs'] = runs
                    if cov > state['cov'] or ft > state['ft']:
                        state['grew'] = time.monotonic()
                    state['cov'], state['ft'] = max(cov, state['cov']), max(ft, state['ft'])
                    # the curve starts once the corpus is loaded (fork mode loads before it counts)
                    if not curve and ('INITED' in line or line.split()[0].endswith(':')):
                        sample(time.monotonic())

        reader = threading.Thread(target=read)
        reader.start()
        reason = 'ended'
        next_sample = start + 60
        while fuzzer.poll() is None:
            time.sleep(5)
            now = time.monotonic()
            with lock:
                if now >= next_sample and curve:
                    sample(now)
                    next_sample += 60
                if now - state['grew'] >= quiet:
                    reason = 'plateau'
                elif now - start >= most:
                    reason = 'time'
                else:
                    continue
            fuzzer.send_signal(signal.SIGINT)
            try:
                fuzzer.wait(10)
            except subprocess.TimeoutExpired:
                fuzzer.kill()
            # fork mode's jobs hold the output open after their parent ends
            try:
                os.killpg(fuzzer.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            break
        fuzzer.wait()
        reader.join()
        if curve:
            sample(time.monotonic())
    minutes = (time.monotonic() - start) / 60
    print(f"{reason}: {minutes:.1f} min, {state['runs']} runs, cov {state['cov']}, ft {state['ft']}, "
          f"last growth at minute {(state['grew'] - start) / 60:.1f}, status {fuzzer.returncode}")
    print('\n'.join(summary(curve)))
    return 0 if reason != 'ended' else fuzzer.returncode


if __name__ == '__main__':
    sys.exit(main())
