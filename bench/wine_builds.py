"""The builds a Wine script compares, from its arguments: each
LABEL=LOADER=BINDIR[=PREFIX] (LOADER /usr/lib/wine/wine64 or /usr/lib/wine/wine,
BINDIR the build's bin/ folder, PREFIX a Wine prefix, else $WINEPREFIX or
~/.wine) becomes (label, loader, path of BINDIR/Quorvane2.exe, environment)."""

import os


def parse_builds(arguments):
    """The builds the arguments name, or None when one is not of that form."""
    builds = []
    for argument in arguments:
        parts = argument.split('=')
        if len(parts) not in (3, 4):
            return None
        label, loader, bindir = parts[:3]
        prefix = parts[3] if len(parts) == 4 else os.environ.get('WINEPREFIX', os.path.expanduser('~/.wine'))
        # Wine's own messages and its first-run installers stay out of the runs.
        env = dict(os.environ, WINEDEBUG='-all', WINEDLLOVERRIDES='mscoree,mshtml=',
                   WINEPREFIX=os.path.abspath(prefix))
        builds.append((label, loader, os.path.abspath(os.path.join(bindir, 'Quorvane2.exe')), env))
    return builds
