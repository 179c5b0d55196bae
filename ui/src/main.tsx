import { render } from 'preact';
import { App } from './app';
import { startSession } from './lib/invoke';
import './styles.css';

// In browser mode the address's one-time secret is traded (and dropped) at once, before any view asks;
// the app window's address carries none.
void startSession();
render(<App />, document.getElementById('root')!);
