"""Setups: the fixture shared with the C++ tests reads into the Scope's
settings and writes back the same document; every bad document of the
shared table is refused with the same message as in C++, changing nothing."""

import copy
import json

import pytest

import scopekit
from conftest import CHECKOUT

FIXTURES = CHECKOUT / "tests" / "fixtures"


def fixture():
    return json.loads((FIXTURES / "setup_v1.json").read_text())


def test_fixture_reads_into_every_setting(scope):
    scope.load_setup(FIXTURES / "setup_v1.json")
    assert (scope.ch1.enabled, scope.ch2.enabled) == (True, False)
    assert (scope.ch1.range, scope.ch2.range) == (0.2, 2)
    assert (scope.ch1.coupling, scope.ch2.coupling) == ("ac", "dc")
    assert (scope.ch1.position, scope.ch2.position) == (100, 200)
    assert scope.timebase == 12
    assert scope.record_length == 32768
    assert scope.sweep == "normal"
    t = scope.trigger
    assert (t.source, t.slope, t.position, t.level_position) == ("ch2", "falling", 25, 140)
    # 60 counts above CH2's 0 V line at 2 V/div.
    assert t.level == pytest.approx(3.75)


def test_writes_the_document_it_read(scope, tmp_path):
    scope.load_setup(FIXTURES / "setup_v1.json")
    assert scope.setup_document() == fixture()
    path = scope.save_setup(tmp_path / "again.json")
    assert json.loads(open(path).read()) == fixture()
    assert not (tmp_path / "again.json.partial").exists()


def test_keys_left_out_keep_their_values(scope):
    scope.timebase = 7
    scope.load_setup_text('{"version": 1, "trigger": {"position": 70}}')
    assert (scope.trigger.position, scope.timebase) == (70, 7)


def _case_text(case):
    if "text" in case:
        return case["text"]
    document = fixture()
    pointer = case.get("remove") or case["pointer"]
    *parents, last = [int(p) if p.isdigit() else p for p in pointer.split("/")[1:]]
    target = document
    for part in parents:
        target = target[part]
    if "remove" in case:
        del target[last]
    else:
        target[last] = copy.deepcopy(case["value"])
    return json.dumps(document)


CASES = json.loads((FIXTURES / "setup_rejections.json").read_text())["cases"]


@pytest.mark.parametrize("case", CASES, ids=[c["name"] for c in CASES])
def test_refuses_bad_documents_and_changes_nothing(scope, case):
    scope.timebase = 3
    scope.ch1.position = 140
    before = scope.setup_document()
    with pytest.raises(scopekit.SetupError) as error:
        scope.load_setup_text(_case_text(case))
    assert str(error.value).startswith(case["error"]), str(error.value)
    assert scope.setup_document() == before


def test_file_errors_name_the_file(scope, tmp_path):
    with pytest.raises(scopekit.SetupError, match=r"none\.json: cannot be read"):
        scope.load_setup(tmp_path / "none.json")
    foreign = tmp_path / "foreign.json"
    foreign.write_text('{"name": "not ours"}')
    with pytest.raises(scopekit.SetupError, match=r"foreign\.json: version: missing"):
        scope.load_setup(foreign)
    (tmp_path / "taken.json").mkdir()
    with pytest.raises(scopekit.SetupError, match=r"taken\.json: cannot be written"):
        scope.save_setup(tmp_path / "taken.json")
    assert not (tmp_path / "taken.json.partial").exists()


def test_a_loaded_setup_captures_with_its_settings(sim, scope, tmp_path):
    sim.set_signal(1, "sine", frequency=1e3, amplitude=1.0)
    scope.ch1.range, scope.ch2.enabled, scope.timebase = 1.0, False, 17
    path = scope.save_setup(tmp_path / "bench.json")
    other = scopekit.Scope()
    other.load_setup(path)
    capture = other.capture()
    assert capture.settings.channels == ("ch1",)
    assert capture.settings.ch1_range == 1.0 and capture.settings.timebase == 17
    assert capture.ch1.max() == pytest.approx(1.0, abs=1.0 / 32 * 1.001)
