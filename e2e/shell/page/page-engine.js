// The test page's engine: the page's own module, reached through window.
import { Engine } from './platform/engine-client.js';

window.Engine = Engine;
