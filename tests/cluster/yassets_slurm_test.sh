#!/usr/bin/env bash
# The asset-tree check as a Slurm job array on a real single-node cluster:
# three shares and their merge equal one run of the same tree (timings
# aside), and a share that fails gives a merged report naming it and a
# non-zero status.
#   yassets_slurm_test.sh SOURCE_DIR YASSETS_PROGRAM
set -euo pipefail

source_dir=$1
yassets=$2
here=$source_dir/tests/cluster
work=$(mktemp -d /tmp/yassets-slurm.XXXXXX)
cluster=$work/cluster

finish() {
  "$here/slurm_cluster.sh" stop "$cluster" || true
  rm -rf "$work"
}
trap finish EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# A small tree: models with their textures in a few folders, a texture on
# its own and a truncated model, so reports carry every status.
tree=$work/tree
for folder in characters/a characters/b props; do
  mkdir -p "$tree/$folder"
  cp "$source_dir"/samples/models/* "$tree/$folder/"
done
cp "$source_dir/samples/sample.ytx" "$tree/props/"
head -c 600 "$source_dir/samples/models/walker.ymd" > "$tree/props/broken.ymd"
rm "$tree/characters/b/walker_face.ytx"

"$here/slurm_cluster.sh" start "$cluster"
export SLURM_CONF=$cluster/slurm.conf

# Reports compared with every timing removed.
same_reports() {
  node - "$1" "$2" <<'JS'
const fs = require('fs');
const strip = (file) => {
  const report = JSON.parse(fs.readFileSync(file, 'utf8'));
  delete report.summary.seconds;
  for (const asset of report.assets) delete asset.seconds;
  return JSON.stringify(report);
};
const [a, b] = process.argv.slice(2);
if (strip(a) !== strip(b)) {
  console.error(`${a} and ${b} differ`);
  process.exit(1);
}
JS
}

set +e
"$yassets" check "$tree" --no-cache -j2 --report "$work/single" > "$work/single.log" 2>&1
single_status=$?
"$source_dir/scripts/cluster/yassets-submit" --tasks 3 --wait --sbatch-option --cpus-per-task=1 \
  --yassets "$yassets" \
  "$work/array" "$tree" -- --no-cache > "$work/submit.log" 2>&1
array_status=$?
set -e
cat "$work/submit.log"
[ "$single_status" -eq 1 ] || fail "one run: status $single_status, expected 1 (the broken model)"
[ "$array_status" -eq "$single_status" ] ||
  fail "the array's merged status $array_status differs from one run's $single_status: $(cat "$work/array/merge.log")"
grep -q '^array [0-9]' "$work/submit.log" || fail "no array job id printed"
grep -q '^merge [0-9]' "$work/submit.log" || fail "no merge job id printed"
for k in 0 1 2; do
  [ -f "$work/array/parts/$k/report.json" ] || fail "share $k wrote no partial report"
done
same_reports "$work/single/report.json" "$work/array/report/report.json"

# Share 1 ends as a killed task would: the merge still runs and names it.
cat > "$work/failing-yassets" <<SCRIPT
#!/usr/bin/env bash
case " \$* " in
  *" --shard 1/3 "*) kill -KILL \$\$ ;;
esac
exec "$yassets" "\$@"
SCRIPT
chmod +x "$work/failing-yassets"
set +e
"$source_dir/scripts/cluster/yassets-submit" --tasks 3 --wait --sbatch-option --cpus-per-task=1 \
  --yassets "$work/failing-yassets" \
  "$work/failed" "$tree" -- --no-cache > "$work/failed.log" 2>&1
failed_status=$?
set -e
[ "$failed_status" -ne 0 ] || fail "a missing share gave status 0"
[ -f "$work/failed/report/report.json" ] || fail "no merged report when a share failed: $(cat "$work/failed/merge.log")"
node - "$work/failed/report/report.json" <<'JS' || fail "the merged report does not name share 1 as missing"
const report = JSON.parse(require('fs').readFileSync(process.argv[2], 'utf8'));
const missing = report.missingShards || [];
if (!(missing.length === 1 && missing[0] === '1/3')) {
  console.error('missingShards:', JSON.stringify(missing));
  process.exit(1);
}
JS
grep -q "1/3" "$work/failed/merge.log" || fail "the merge's output does not name the missing share"
echo "PASSED"
