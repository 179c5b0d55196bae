// Checks the production build that the executable embeds: one page, one script and one style sheet
// under assets/, the two icons, and the script plus style sheet under 60 KB once Brotli-compressed.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';

const kBudgetBytes = 60 * 1024;
const out = process.env.LUMIVANE_UI_OUT ?? 'dist';

const files = [];
const walk = (dir) => {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) walk(path);
    else files.push(relative(out, path));
  }
};
walk(out);

const scripts = files.filter((f) => /^assets\/[^/]+-[\w-]+\.js$/.test(f));
const styles = files.filter((f) => /^assets\/[^/]+-[\w-]+\.css$/.test(f));
const root = files.filter((f) => !f.startsWith('assets/')).sort();
const problems = [];
if (scripts.length !== 1 || styles.length !== 1) problems.push(`expected one script and one style sheet, found ${files}`);
if (files.length !== 5 || root.join() !== 'icon.svg,index.html,logo.svg') problems.push(`unexpected files: ${files}`);

const brotli = (f) =>
  brotliCompressSync(readFileSync(join(out, f)), { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
const size = [...scripts, ...styles].reduce((sum, f) => sum + brotli(f), 0);
if (size > kBudgetBytes) problems.push(`script and style sheet are ${size} bytes Brotli-compressed, over ${kBudgetBytes}`);

if (problems.length > 0) {
  for (const p of problems) console.error(`front-end build: ${p}`);
  process.exit(1);
}
console.log(`front-end build: script + style sheet ${(size / 1024).toFixed(1)} KB Brotli-compressed (budget 60 KB)`);
