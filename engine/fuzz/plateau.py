"""Runs one libFuzzer target until its coverage stops growing.

    plateau.py <log> <quiet minutes> <most minutes> -- <fuzzer> <args...>

Stops the fuzzer once neither cov nor ft has grown for the quiet minutes, or
at the most minutes, and prints minutes, runs, cov, ft and the minute of the
last growth. A crash, timeout or out-of-memory ends the fuzzer on its own;
its status is passed on.
"""
import os
import re
import signal
import subprocess
import sys
import threading
import time

STATS = re.compile(r'^#(\d+):?\s+(?:[A-Za-z]+\s+)?cov: (\d+) ft: (\d+)')


def main():
    log_path, quiet, most = sys.argv[1], float(sys.argv[2]) * 60, float(sys.argv[3]) * 60
    command = sys.argv[sys.argv.index('--') + 1:]
    start = time.monotonic()
    state = {'runs': 0, 'cov': 0, 'ft': 0, 'grew': start}
    lock = threading.Lock()
    with open(log_path, 'w') as log:
        fuzzer = subprocess.Popen(command, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, text=True, errors='replace',
                                  start_new_session=True)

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

        reader = threading.Thread(target=read)
        reader.start()
        reason = 'ended'
        while fuzzer.poll() is None:
            time.sleep(5)
            now = time.monotonic()
            with lock:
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
    minutes = (time.monotonic() - start) / 60
    print(f"{reason}: {minutes:.1f} min, {state['runs']} runs, cov {state['cov']}, ft {state['ft']}, "
          f"last growth at minute {(state['grew'] - start) / 60:.1f}, status {fuzzer.returncode}")
    return 0 if reason != 'ended' else fuzzer.returncode


if __name__ == '__main__':
    sys.exit(main())
