// The page's words: the tool's messages with its options named as the page's fields, and what a
// stress index means.
'use strict';

const kepWords = (() => {
  // Phrases of the tool's messages that name an option with its argument, in the page's words;
  // the longer phrases first, so that a shorter one does not take part of them.
  const PHRASES = [
    [' (see --help)', ''],
    ['choose the column with --column NAME|N',
     'choose the column in the Column field (its header name, or its number from 1)'],
    ['--comma decimal or --comma delimiter says which',
     'choose "decimal" or "delimiter" in the Comma field'],
    ['give the sampling frequency with --fs HZ',
     'type the sampling frequency into the WFDB frequency field'],
    ['need --fs HZ', 'need the WFDB frequency field'],
    ['choose one with --lead LABEL|N',
     'choose one in the Lead field (its label, or its number from 0)'],
    ['--fs HZ sets it', 'the WFDB frequency field sets it'],
    ['(--unit ms reads them as milliseconds)',
     '(Unit "ms" reads them as milliseconds)'],
    ['check the unit (--unit ms|s)', 'check the Unit field (ms or s)'],
    ['give --format list', 'choose "list" in the Format field'],
    ['--segment 5m', 'Segment "5m"'],
    ['not --format ', 'not the Format '],
    ['of --format list', 'of the Format "list"'],
  ];
  // Every option of the tool that the page offers, by the label of its field.
  const FIELDS = [
    ['--age', 'Age'], ['--db', 'Norms'], ['--window', 'Window'], ['--segment', 'Segment'],
    ['--correct', 'Correct beats'], ['--format', 'Format'], ['--column', 'Column'],
    ['--unit', 'Unit'], ['--comma', 'Comma'], ['--fs', 'WFDB frequency'],
    ['--lead', 'Lead'], ['--beats', 'WFDB beats'],
  ];
  const PROGRAM = /^stressanalyzer: /gm;

  // A message of the tool (one or more lines) as the page says it.
  function forPage(text) {
    let words = text.replace(PROGRAM, '');
    for (const [phrase, replacement] of PHRASES) {
      words = words.split(phrase).join(replacement);
    }
    for (const [option, label] of FIELDS) {
      words = words.replace(new RegExp(`${option}(?![a-z-])`, 'g'), label);
    }
    return words;
  }

  const LEVELS = ['low', 'below average', 'average', 'above average', 'high'];

  // What index `index` (1..5) means, with the range of scores it stands for, from the engine's
  // band edges {limit, edges}.
  function indexMeaning(index, bands) {
    const bounds = [-bands.limit, ...bands.edges, bands.limit];
    const number = (value) => (value < 0 ? '\u2212' : value > 0 ? '+' : '') + Math.abs(value);
    return `${LEVELS[index - 1]} stress (index ${index} of 5, 1 low to 5 high: score ` +
           `${number(bounds[index - 1])} to ${number(bounds[index])} on a scale of ` +
           `${number(-bands.limit)} to ${number(bands.limit)})`;
  }

  return {forPage, indexMeaning, FIELDS};
})();
